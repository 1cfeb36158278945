/*
 * Maps each main-window display the core drives either to a tagged line printed through the host,
 * or to nothing where a window would only be redrawn, trimmed, scrolled or cleared.
 */
#pragma once

#include "base/CMainView.h"
#include "console/ConsoleHost.h"

// The main window's displays as event lines on standard output.
class CConsoleView final : public CMainView {
public:
    explicit CConsoleView(CConsoleHost& out) : m_out(out) {}

    // With an empty tag, log lines print as the core formats them and are never droppable.
    void AppendLogLine(const std::string& line) override { m_out.PrintLine("", line); }
    // Removing and clearing do nothing, because printed lines cannot be taken back.
    void RemoveFirstLogLines(int) override {}
    void ClearLogLines() override {}
    void SelectLogLevel(int) override {}
    void ShowDayIndicator(const std::string& text) override { m_out.PrintLine("[Day] ", text); }
    void ShowCount(const std::string& label) override { m_out.PrintLine("[Count] ", label); }
    void ShowVersion(const std::string&) override {}
    void AppendDetectionRow(const std::string& text) override {
        // The "[Detections] " tag makes these rows droppable when output backs up.
        m_out.PrintLine("[Detections] ", text);
    }
    void RemoveFirstDetectionRows(int) override {}
    void ClearDetectionRows() override {}
    void ScrollDetectionRows(int) override {}
    void RefreshDetectionRows() override {}
    void ShowDetectionOptions(bool, bool) override {}
    void AppendSummaryRow(const CSummaryItem& item) override;
    void RemoveFirstSummaryRows(int) override {}
    void ClearSummaryRows() override {}
    void ShowBoxState(int number, const std::string& label, EBoxState state) override {
        // The tag carries the box number, for example "[Box 2] ", followed by the label and the
        // state's text.
        m_out.PrintLine("[Box " + std::to_string(number) + "] ", label + " " + BoxStateText(state));
    }
    void ShowAcquiring(bool) override {}
    void ShowRunner(const std::string& name, const std::string& time,
                    const std::string& ranks) override {
        // Name, time and ranks, separated by tabs.
        m_out.PrintLine("[Runner] ", name + "\t" + time + "\t" + ranks);
    }
    void ShowLinkLook(ELinkLook look) override;
    // The console has no balloon; the log line that goes with it says the same.
    void ShowLinkNotice(const std::string&, const std::string&) override {}
    void BringToFront() override {}

private:
    CConsoleHost& m_out;
};

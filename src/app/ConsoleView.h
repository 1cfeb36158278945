/*
 * Shows the main window's log lines, day indicator and count as tagged lines through the console
 * host. Removing or clearing log lines, choosing the log level and showing the version do nothing
 * here.
 */
#pragma once

#include "app/ConsoleHost.h"
#include "core/CMainView.h"

// The main window's displays as event lines on standard output.
class CConsoleView final : public CMainView {
public:
    explicit CConsoleView(CConsoleHost& out) : m_out(out) {}

    void AppendLogLine(const std::string& line) override { m_out.PrintLine("", line); }
    void RemoveFirstLogLines(int) override {}
    void ClearLogLines() override {}
    void SelectLogLevel(int) override {}
    void ShowDayIndicator(const std::string& text) override { m_out.PrintLine("[Day] ", text); }
    void ShowCount(const std::string& label) override { m_out.PrintLine("[Count] ", label); }
    void ShowVersion(const std::string&) override {}

private:
    CConsoleHost& m_out;
};

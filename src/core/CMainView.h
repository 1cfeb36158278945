#pragma once

#include <string>

// The displays of the main window, as the core drives them. The Qt window
// draws them, the console prints them, the tests record them. Called on the
// window thread only.
class CMainView {
public:
    virtual ~CMainView() = default;

    // The log window (its content lives in the view; the core keeps the count).
    virtual void AppendLogLine(const std::string& line) = 0;
    virtual void RemoveFirstLogLines(int count) = 0;
    virtual void ClearLogLines() = 0;
    // Index into the log-level choices, or -1 for no selection.
    virtual void SelectLogLevel(int choiceIndex) = 0;

    // "+24h", "+48h"...; an empty text hides the indicator and its companion.
    virtual void ShowDayIndicator(const std::string& text) = 0;
    // The "detections recorded" label.
    virtual void ShowCount(const std::string& label) = 0;
    virtual void ShowVersion(const std::string& text) = 0;
};

#pragma once

#include <string>

struct CSummaryItem;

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

    // The Detections window (its rows live in CDetectionsView; the view
    // mirrors them).
    virtual void AppendDetectionRow(const std::string& text) = 0;
    virtual void RemoveFirstDetectionRows(int count) = 0;
    virtual void ClearDetectionRows() = 0;
    virtual void ScrollDetectionRows(int topIndex) = 0;
    // Rows were removed or restored: redraw their marks.
    virtual void RefreshDetectionRows() = 0;
    // The "Detections" and "Scroll" check boxes.
    virtual void ShowDetectionOptions(bool logDetections, bool scroll) = 0;

    // The Summary window.
    virtual void AppendSummaryRow(const CSummaryItem& item) = 0;
    virtual void RemoveFirstSummaryRows(int count) = 0;
    virtual void ClearSummaryRows() = 0;

    // The runner panel: the last result the race software returned.
    virtual void ShowRunner(const std::string& name, const std::string& time,
                            const std::string& ranks) = 0;
    // The "Direct Pelorus-Pro connection" button's look.
    enum class ELinkLook { NotConnected, Connecting, Connected };
    virtual void ShowLinkLook(ELinkLook look) = 0;
    // The balloon notice on the link button ("Attention", a lost link).
    virtual void ShowLinkNotice(const std::string& title, const std::string& text) = 0;

    // A box slot's state, and how the window names it.
    enum class EBoxState { Undefined, NotConnected, Reconnecting, Connected };
    static const char* BoxStateText(EBoxState state) {
        switch (state) {
            case EBoxState::Undefined:
                break;
            case EBoxState::NotConnected:
                return "Box not connected";
            case EBoxState::Reconnecting:
                return "Reconnecting...";
            case EBoxState::Connected:
                return "Box connected";
        }
        return "Box undefined";
    }
    // Box slot `number` (1 to 4): its label and state.
    virtual void ShowBoxState(int number, const std::string& label, EBoxState state) = 0;
    // Box slot `number`'s clock as last measured ("Clock offset +412 ms ±3 at
    // 10:02:03", with " exceeds 100 ms" past the warning limit); empty until
    // measured. A view without room for it ignores it.
    virtual void ShowBoxClock(int number, const std::string& text) {
        (void)number;
        (void)text;
    }
    // The "Connect to boxes" toggle, pressed while acquiring.
    virtual void ShowAcquiring(bool acquiring) = 0;
    virtual void BringToFront() = 0;
};

// "connecting", "connected" or "not connected": the link's look in words, as
// the console's [Link] line and the status page give it.
inline const char* LinkLookText(CMainView::ELinkLook look) {
    switch (look) {
        case CMainView::ELinkLook::Connecting:
            return "connecting";
        case CMainView::ELinkLook::Connected:
            return "connected";
        case CMainView::ELinkLook::NotConnected:
            break;
    }
    return "not connected";
}

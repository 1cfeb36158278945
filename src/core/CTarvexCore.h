#pragma once

#include "chiptable/CChipTable.h"
#include "core/CLogWindow.h"

#include <string>

class CHost;
class CMainView;
class CTarvexApp;

// The main window's side of the acquisition, shared by the Qt window and the
// console: its initialisation, its timers, its commands and the orderly exit.
// Window thread only, except where a member says otherwise.
class CTarvexCore {
public:
    static constexpr int kTimerDayCheck = 33861;
    static constexpr int kDayCheckPeriodMs = 500;
    static constexpr int kSoundCleared = 134;
    static constexpr int kSoundExit = 135;
    static constexpr const char* kExitQuestion =
        "Do you really want to exit the acquisition module ?";

    CTarvexCore(CTarvexApp& app, CMainView& view);
    ~CTarvexCore();
    CTarvexCore(const CTarvexCore&) = delete;
    CTarvexCore& operator=(const CTarvexCore&) = delete;

    // Publishes the log window, writes the start banner, loads the chip
    // table and starts the timers.
    void OnInitDialog();
    void OnTimer(int id);
    // The exit command. Unless `ctrlHeld`, plays the exit sound and asks for
    // confirmation first. True when the window must now close.
    bool OnCancel(bool ctrlHeld);

    void SelectLogLevel(int choiceIndex);
    void ClearLog();
    // The configuration dialog's "Reload chip table": logs and shows the result.
    bool ReloadChipTable();

    std::string CountLabel() const;
    CChipTable& ChipTable() { return m_chipTable; }

private:
    void CheckDay();
    void ShowDayIndicator();
    void RefreshCount();

    CTarvexApp& m_app;
    CHost& m_host;
    CMainView& m_view;
    CLogWindow m_logWindow;
    CChipTable m_chipTable;
    std::string m_dayIndicatorShown;
    std::string m_countShown;
};

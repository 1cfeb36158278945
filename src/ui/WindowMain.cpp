/*
 * Runs the windowed program: it builds the Qt application, the host and the app, and reports a
 * start failure on stderr and in a message box. The main dialog then runs until it closes, and the
 * teardown runs in reverse.
 */
#include "ui/WindowMain.h"

#include "application/CTarvexCore.h"
#include "audio/CSoundBoard.h"
#include "launch/DemoRehearsal.h"
#include "ui/CQtHost.h"
#include "ui/CTarvexDlg.h"

#include <QApplication>

#include <cstdio>

int RunWindow(int argc, char** argv, const CCommandLine& commandLine,
              const CStartOptions& options) {
    QApplication application(argc, argv);
    CQtHost host(commandLine.speech);
    CTarvexApp app(host, options);
    if (!app.InitInstance()) {
        if (!app.StartError().empty()) {
            std::fprintf(stderr, "tarvex: %s\n", app.StartError().c_str());
            host.ShowMessage(app.StartError(), CHost::EIcon::Error);
        }
        return 1;
    }
    CSoundBoard sounds("default", [&app](const std::string& line) { app.Log().Log(0, line); });
    host.SetSoundBoard(&sounds);
    CDemoRehearsal demo;
    // A rehearsal that cannot be prepared ends the run with status 1 before any window opens.
    if (commandLine.demo && !demo.Prepare(app)) return 1;
    {
        // The inner block destroys the window before the host drops the stack-owned sound board
        // and the app is released.
        CTarvexDlg window(app, host);
        // The rehearsal configured its boxes itself: no dialog over it.
        window.SetConfigurationAtStart(!commandLine.demo);
        if (commandLine.connect || commandLine.demo) window.Core().ToggleAcquisition();
        if (commandLine.link || commandLine.demo) window.Core().SetLinkWanted(true);
        window.Core().AnnounceReady();
        window.exec();
    }
    host.SetSoundBoard(nullptr);
    app.ReleaseInstance();
    return 0;
}

#include "ui/WindowMain.h"

#include "app/ConsoleDemo.h"
#include "core/CTarvexCore.h"

#include "ui/CQtHost.h"
#include "ui/CTarvexDlg.h"

#include <QApplication>

#include <cstdio>

int RunWindow(int argc, char** argv, const CCommandLine& commandLine,
              const CStartOptions& options) {
    QApplication application(argc, argv);
    CQtHost host(commandLine.speech);
    CTarvexApp app(host, options);
    if (!app.InitInstance()) return 1;
    CDemoRehearsal demo;
    if (commandLine.demo) {
        std::string error;
        if (!demo.Prepare(app.Folders().SharedDataFolder(), error)) {
            std::fprintf(stderr, "tarvex: demo: %s\n", error.c_str());
            return 1;
        }
    }
    {
        CTarvexDlg window(app, host);
        if (commandLine.connect || commandLine.demo) window.Core().ToggleAcquisition();
        window.exec();
    }
    app.ReleaseInstance();
    return 0;
}

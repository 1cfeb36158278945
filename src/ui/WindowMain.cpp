#include "ui/WindowMain.h"

#include "app/ConsoleDemo.h"
#include "core/CTarvexCore.h"
#include "ui/CQtHost.h"
#include "ui/CTarvexDlg.h"

#include <QApplication>

int RunWindow(int argc, char** argv, const CCommandLine& commandLine,
              const CStartOptions& options) {
    QApplication application(argc, argv);
    CQtHost host(commandLine.speech);
    CTarvexApp app(host, options);
    if (!app.InitInstance()) return 1;
    CDemoRehearsal demo;
    if (commandLine.demo && !demo.Prepare(app.Folders().SharedDataFolder())) return 1;
    {
        CTarvexDlg window(app, host);
        if (commandLine.connect || commandLine.demo) window.Core().ToggleAcquisition();
        window.exec();
    }
    app.ReleaseInstance();
    return 0;
}

#include "ui/WindowMain.h"

#include "ui/CQtHost.h"
#include "ui/CTarvexDlg.h"

#include <QApplication>

int RunWindow(int argc, char** argv, const CCommandLine& commandLine,
              const CStartOptions& options) {
    QApplication application(argc, argv);
    CQtHost host(commandLine.speech);
    CTarvexApp app(host, options);
    if (!app.InitInstance()) return 1;
    {
        CTarvexDlg window(app, host);
        window.exec();
    }
    app.ReleaseInstance();
    return 0;
}

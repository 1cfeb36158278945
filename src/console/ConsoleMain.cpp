/*
 * Builds the console session in dependency order, runs the host's loop on this thread, then takes
 * the session down.
 */
#include "console/ConsoleMain.h"

#include "application/CTarvexCore.h"
#include "audio/CSoundBoard.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleHost.h"
#include "console/ConsoleInput.h"
#include "console/ConsoleView.h"
#include "launch/DemoRehearsal.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

int RunConsole(const CCommandLine& commandLine, const CStartOptions& options) {
    // Called first, before the output writer and input threads start, so that they inherit the
    // mask.
    CConsoleInput::BlockStopSignals();
    CConsoleHost host(stdout, commandLine.speech);
    CTarvexApp app(host, options);
    // Returns 1 before any sound board, core or input exists.
    if (!app.InitInstance()) {
        if (!app.StartError().empty())
            std::fprintf(stderr, "tarvex: %s\n", app.StartError().c_str());
        return 1;
    }
    // Declared before the core, so that it outlives every sound the core plays.
    CSoundBoard sounds("default", [&app](const std::string& line) { app.Log().Log(0, line); });
    host.SetSoundBoard(&sounds);

    CDemoRehearsal demo;
    if (commandLine.demo && !demo.Prepare(app)) return 1;
    CConsoleView view(host);
    CTarvexCore core(app, view);
    CConsoleCommands commands(core, host);
    core.Initialize();
    if (const std::string page = core.StatusPageAddress(); !page.empty())
        host.PrintLine("[Page] ", page);
    if (commandLine.demo)
        app.Log().Log(0, "+ Demo data folder: " + app.Folders().SharedDataFolder());
    // Run directly on this thread before the loop starts; demo implies both connect and link.
    if (commandLine.connect || commandLine.demo) commands.Execute("connect");
    if (commandLine.link || commandLine.demo) commands.Execute("link on");
    core.AnnounceReady();

    CConsoleInput input;
    // Every handler posts to the host, so commands run only on the thread inside Run(), never on
    // the reader thread.
    const bool reading = input.Start(
        STDIN_FILENO,
        [&host, &commands](const std::string& line) {
            host.Post([&commands, line] { commands.Execute(line); });
        },
        [&host, &commands] { host.Post([&commands] { commands.Quit(); }); },
        [&host, &commands](size_t length) {
            host.Post([&commands, length] { commands.RefuseOverlongLine(length); });
        });
    if (!reading) {
        std::fprintf(stderr, "tarvex: cannot watch standard input and signals\n");
        return 1;
    }
    host.Run();
    // Run() ends after Quit(); the reader is then stopped before the app is released.
    input.Stop();
    app.ReleaseInstance();
    return 0;
}

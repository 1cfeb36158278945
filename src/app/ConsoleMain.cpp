/*
 * Turns the parsed command line into start options and runs the console mode. Objects are built in
 * order: host, application, sound board, demo, view, core, command interpreter. Standard input is
 * then read apart from the host's thread, and each line is posted to that thread. The Run loop
 * does all the command work until quit.
 */
#include "app/ConsoleMain.h"

#include "app/ConsoleCommands.h"
#include "app/ConsoleDemo.h"
#include "app/ConsoleHost.h"
#include "app/ConsoleInput.h"
#include "app/ConsoleView.h"
#include "audio/CSoundBoard.h"
#include "core/CTarvexCore.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

bool MakeStartOptions(const CCommandLine& commandLine, CStartOptions& options, std::string& error) {
    options.dataDir = commandLine.dataDir;
    options.force = commandLine.force;
    if (commandLine.demo) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvex-demo-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so after success pattern holds the new
        // folder's path.
        if (!mkdtemp(pattern.data())) {
            error = "cannot create a temporary data folder for the demo";
            return false;
        }
        options.dataDir = pattern;
        options.lockFilePath = pattern + "/Tarvex.mtx";
    }
    return true;
}

int RunConsole(const CCommandLine& commandLine, const CStartOptions& options) {
    CConsoleInput::BlockStopSignals();
    CConsoleHost host(stdout, commandLine.speech);
    CTarvexApp app(host, options);
    if (!app.InitInstance()) return 1;
    // Declared before the core, so that it outlives every sound the core plays.
    CSoundBoard sounds("default", [&app](const std::string& line) { app.Log().Log(0, line); });
    host.SetSoundBoard(&sounds);

    CDemoRehearsal demo;
    if (commandLine.demo && !demo.Prepare(app)) return 1;
    CConsoleView view(host);
    CTarvexCore core(app, view);
    CConsoleCommands commands(core, host);
    core.OnInitDialog();
    if (commandLine.demo)
        app.Log().Log(0, "+ Demo data folder: " + app.Folders().SharedDataFolder());
    if (commandLine.connect || commandLine.demo) commands.Execute("connect");
    if (commandLine.link || commandLine.demo) commands.Execute("link on");

    CConsoleInput input;
    const bool reading = input.Start(
        STDIN_FILENO,
        [&host, &commands](const std::string& line) {
            // The line is copied into the posted task, so it is executed later on the thread
            // inside host.Run(), not on the reading side.
            host.Post([&commands, line] { commands.Execute(line); });
        },
        [&host, &commands] { host.Post([&commands] { commands.Quit(); }); });
    if (!reading) {
        std::fprintf(stderr, "tarvex: cannot watch standard input and signals\n");
        return 1;
    }
    host.Run();
    // Reading stops only once the loop has ended, and before the application is released.
    input.Stop();
    app.ReleaseInstance();
    return 0;
}

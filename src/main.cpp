/*
 * Parses the command line and chooses how to run. A parse error exits with 2, and help or version
 * prints and exits with 0. A run without --console needs a build with a window and an available
 * display, or it exits with 1. Once the start options are made, it runs the console or the window,
 * then prints any non-empty text EndRehearsal returns before exiting with the run's status.
 */
#include "console/ConsoleMain.h"

#include <cstdio>
#include <cstdlib>

#ifdef TARVEX_WITH_GUI
#include "ui/WindowMain.h"
#endif

#ifdef TARVEX_WITH_GUI
namespace {

bool HasDisplay() {
    // Any of these variables that is set and not empty counts as a display; an empty value does
    // not.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace
#endif

int main(int argc, char** argv) {
    CCommandLine commandLine;
    std::string error;
    if (!commandLine.Parse(argc, argv, error)) {
        std::fprintf(stderr, "tarvex: %s\n%s", error.c_str(), CCommandLine::Usage());
        return 2;
    }
    if (commandLine.help) {
        std::fputs(CCommandLine::Usage(), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::printf("Tarvex %s\n", CTarvexApp::kVersionText);
        return 0;
    }
#ifdef TARVEX_WITH_GUI
    if (!commandLine.console && !HasDisplay()) {
        std::fprintf(stderr, "tarvex: no display to open the window on; use tarvex --console\n");
        return 1;
    }
#else
    if (!commandLine.console) {
        std::fprintf(stderr, "tarvex: this build has no window; use tarvex --console\n");
        return 1;
    }
#endif
    CStartOptions options;
    if (!MakeStartOptions(commandLine, options, error)) {
        std::fprintf(stderr, "tarvex: %s\n", error.c_str());
        return 1;
    }
    int status = 1;
    if (commandLine.console) status = RunConsole(commandLine, options);
#ifdef TARVEX_WITH_GUI
    else
        status = RunWindow(argc, argv, commandLine, options);
#endif
    const std::string kept = EndRehearsal(commandLine, options);
    if (!kept.empty()) std::printf("%s\n", kept.c_str());
    return status;
}

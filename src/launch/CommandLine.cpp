#include "launch/CommandLine.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>

const char* CCommandLine::Usage() {
    return "Usage: tarvex [--console] [--data-dir DIR] [--connect] [--link] [--force] [--speech] "
           "[--demo]\n"
           "  --console        no window: commands on standard input, events on standard output\n"
           "  --data-dir DIR   use DIR (created when missing) as the shared data folder\n"
           "  --connect        connect to the boxes right after start-up\n"
           "  --link           open the direct link to the race software right after start-up\n"
           "  --force          start even when another instance runs\n"
           "  --speech         create the speech voice even when Scroll Lock is off\n"
           "  --demo           a rehearsal with no hardware, in a fresh temporary data folder\n"
           "  --help, --version\n";
}

bool CCommandLine::Parse(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "--console")) {
            console = true;
        } else if (!std::strcmp(arg, "--data-dir")) {
            if (i + 1 >= argc || !*argv[i + 1]) {
                error = "--data-dir needs a folder";
                return false;
            }
            dataDir = argv[++i];
        } else if (!std::strcmp(arg, "--connect")) {
            connect = true;
        } else if (!std::strcmp(arg, "--link")) {
            link = true;
        } else if (!std::strcmp(arg, "--force")) {
            force = true;
        } else if (!std::strcmp(arg, "--speech")) {
            speech = true;
        } else if (!std::strcmp(arg, "--demo")) {
            demo = true;
        } else if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            help = true;
        } else if (!std::strcmp(arg, "--version")) {
            version = true;
        } else {
            error = std::string("unknown option: ") + arg;
            return false;
        }
    }
    if (demo && !dataDir.empty()) {
        error = "--demo makes its own data folder; it does not take --data-dir";
        return false;
    }
    return true;
}

bool MakeStartOptions(const CCommandLine& commandLine, CStartOptions& options, std::string& error) {
    options.dataDir = commandLine.dataDir;
    options.force = commandLine.force;
    if (commandLine.demo) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvex-demo-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error = "cannot create a temporary data folder for the demo";
            return false;
        }
        options.dataDir = pattern;
        options.lockFilePath = pattern + "/Tarvex.mtx";
    }
    return true;
}

/*
 * Turns the program's arguments into settings, then into start options. Parse walks argv once and
 * sets a field of CCommandLine for each option; it stops at the first unknown or malformed option
 * and puts the reason in `error`. MakeStartOptions runs after it and copies the fields, creating a
 * fresh temporary data folder and its lock file for --demo.
 */
#include "launch/CommandLine.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

const char* CCommandLine::Usage() {
    return "Usage: tarvex [--console] [--data-dir DIR] [--connect] [--link] [--force] [--speech] "
           "[--status-port PORT] [--demo]\n"
           "  --console        no window: commands on standard input, events on standard output\n"
           "  --data-dir DIR   use DIR (created when missing) as the shared data folder\n"
           "  --connect        connect to the boxes right after start-up\n"
           "  --link           open the direct link to the race software right after start-up\n"
           "  --force          start even when another instance runs\n"
           "  --speech         create the speech voice even when Scroll Lock is off\n"
           "  --status-port PORT  serve the live status page on PORT (0: any free port)\n"
           "  --demo           a rehearsal with no hardware, in a fresh temporary data folder\n"
           "  --help, --version\n";
}

// A repeated flag does no harm, and a repeated --data-dir keeps its last folder; anything after a
// bad option is not examined.
bool CCommandLine::Parse(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "--console")) {
            console = true;
        } else if (!std::strcmp(arg, "--data-dir")) {
            // An empty argument is refused just like a missing one.
            if (i + 1 >= argc || !*argv[i + 1]) {
                error = "--data-dir needs a folder";
                return false;
            }
            dataDir = argv[++i];
        } else if (!std::strcmp(arg, "--status-port")) {
            // A missing value becomes "", so it fails the same check as an empty one.
            const char* value = i + 1 < argc ? argv[i + 1] : "";
            char* end = nullptr;
            errno = 0;
            const long port = std::strtol(value, &end, 10);
            // Refuses an empty value, trailing text such as "80x", an out-of-range strtol result
            // and anything outside 0..65535. strtol does accept leading spaces and a '+', so "
            // +80" gives 80.
            if (!*value || *end || errno || port < 0 || port > 65535) {
                error = "--status-port needs a port from 0 to 65535";
                return false;
            }
            statusPort = static_cast<int>(port);
            ++i;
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
    // Checked after the loop, so the two options conflict in either order.
    if (demo && !dataDir.empty()) {
        error = "--demo makes its own data folder; it does not take --data-dir";
        return false;
    }
    return true;
}

bool MakeStartOptions(const CCommandLine& commandLine, CStartOptions& options, std::string& error) {
    options.dataDir = commandLine.dataDir;
    options.force = commandLine.force;
    options.statusPort = commandLine.statusPort;
    if (commandLine.demo) {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
        // std::string.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvex-demo-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error = "cannot create a temporary data folder for the demo";
            return false;
        }
        // Parse has already refused --data-dir with --demo, so this replaces an empty folder.
        options.dataDir = pattern;
        // Without --demo, lockFilePath stays as the caller left it.
        options.lockFilePath = pattern + "/Tarvex.mtx";
    }
    return true;
}

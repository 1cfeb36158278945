#include "launch/CommandLine.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

// The options that take a value; each may also be written --NAME=VALUE, as
// GNU tools accept.
constexpr const char* kOptionsWithValue[] = {"--data-dir", "--status-port"};

bool TakesValue(std::string_view name) {
    for (const char* option : kOptionsWithValue)
        if (name == option) return true;
    return false;
}

// The arguments with every --NAME=VALUE of an option with a value split in
// two; any other argument as it is.
std::vector<std::string> SplitValues(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const size_t equals = arg.find('=');
        if (arg.starts_with("--") && equals != std::string_view::npos &&
            TakesValue(arg.substr(0, equals))) {
            args.emplace_back(arg.substr(0, equals));
            args.emplace_back(arg.substr(equals + 1));
        } else {
            args.emplace_back(arg);
        }
    }
    return args;
}

}  // namespace

const char* CCommandLine::Usage() {
    return "Usage: tarvex [--console] [--data-dir DIR] [--connect] [--link] [--force] [--speech] "
           "[--status-port PORT] [--demo [--keep]]\n"
           "  --console        no window: commands on standard input, events on standard output\n"
           "                   (type help there for the commands)\n"
           "  --data-dir DIR   use DIR (created when missing) as the shared data folder\n"
           "  --connect        connect to the boxes right after start-up\n"
           "  --link           open the direct link to the race software right after start-up\n"
           "  --force          start even when another instance runs\n"
           "  --speech         create the speech voice even when Scroll Lock is off\n"
           "  --status-port PORT  serve the live status page on PORT (0: any free port)\n"
           "  --demo           a rehearsal with no hardware, in a fresh temporary folder\n"
           "  --keep           with --demo: keep that folder at exit (its path is printed)\n"
           "  --help, --version\n"
           "An option with a value may also be written --OPTION=VALUE.\n";
}

bool CCommandLine::Parse(int argc, char** argv, std::string& error) {
    const std::vector<std::string> args = SplitValues(argc, argv);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--console") {
            console = true;
        } else if (arg == "--data-dir") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--data-dir needs a folder";
                return false;
            }
            dataDir = args[++i];
        } else if (arg == "--status-port") {
            const char* value = i + 1 < args.size() ? args[i + 1].c_str() : "";
            char* end = nullptr;
            errno = 0;
            const long port = std::strtol(value, &end, 10);
            if (!*value || *end || errno || port < 0 || port > 65535) {
                error = "--status-port needs a port from 0 to 65535";
                return false;
            }
            statusPort = static_cast<int>(port);
            ++i;
        } else if (arg == "--connect") {
            connect = true;
        } else if (arg == "--link") {
            link = true;
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "--speech") {
            speech = true;
        } else if (arg == "--demo") {
            demo = true;
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else {
            error = arg.find('=') == std::string::npos
                        ? "unknown option: " + arg
                        : "unknown option, or one that takes no value: " + arg;
            return false;
        }
    }
    if (demo && !dataDir.empty()) {
        error = "--demo makes its own data folder; it does not take --data-dir";
        return false;
    }
    if (keep && !demo) {
        error = "--keep goes with --demo";
        return false;
    }
    return true;
}

bool MakeStartOptions(const CCommandLine& commandLine, CStartOptions& options, std::string& error) {
    options.dataDir = commandLine.dataDir;
    options.force = commandLine.force;
    options.statusPort = commandLine.statusPort;
    if (commandLine.demo) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvex-demo-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error = "cannot create a temporary data folder for the demo";
            return false;
        }
        // Everything the rehearsal writes stays in its folder, the documents
        // folder included: a real race's detection file may stand in the
        // real one.
        options.dataDir = pattern;
        options.documentsDir = pattern + "/Documents";
        options.lockFilePath = pattern + "/Tarvex.mtx";
        if (::mkdir(options.documentsDir.c_str(), 0700) != 0) {
            error = "cannot create the demo's documents folder " + options.documentsDir + ": " +
                    std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::string EndRehearsal(const CCommandLine& commandLine, const CStartOptions& options) {
    if (!commandLine.demo || options.dataDir.empty()) return {};
    if (commandLine.keep) return "Rehearsal folder kept: " + options.dataDir;
    std::error_code ignored;
    std::filesystem::remove_all(options.dataDir, ignored);
    return {};
}

// racesim: the race-management software on loopback, answering the
// acquisition's direct link, for trying it by hand.

#include "CRaceSimulator.h"

#include "base/Text.h"
#include "common/CCommandInput.h"
#include "common/StopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

namespace {

void PrintUsage(std::ostream& out) {
    out << "Usage: racesim [options]\n"
           "Simulates the race-management software Pelorus-Pro on 127.0.0.1. It answers\n"
           "the start-up requests, Ping() and AddKepClock(...) with a result line for each\n"
           "passage. Runs until interrupted (Ctrl+C), terminated or told to quit.\n"
           "\n"
           "  --port N          TCP port on 127.0.0.1 (default 8283; 0: any free port)\n"
           "  --layout L        result layout: tq04, tq05, tq06 or res1 (default tq04)\n"
           "  --version A,B,C,D answer to GetVersion() (default 4,5,2,1)\n"
           "  --runners FILE    runners, one a line: bib;last;first;sex;category;\n"
           "                    sub-category;team ('#' starts a comment)\n"
           "  --count N         runners generated when no file is given (default 500,\n"
           "                    bibs from 1)\n"
           "  --stall-after N   stop reading the link after about N commands, as a\n"
           "                    race software that hangs does (default 0: never)\n"
           "  --stall-seconds S read again S seconds later (default 0: never)\n"
           "  --record FILE     append every line received to FILE as it comes, without\n"
           "                    its line end, one a line, before it is answered\n"
           "  --help            show this text\n"
           "\n"
           "Commands on standard input, one a line, each answered \"ok COMMAND\" or\n"
           "\"error ...\" on standard output:\n"
           "  stall S           stop reading the link for S seconds (decimals allowed)\n"
           "  quit              stop and exit\n";
}

// Accepts only a decimal integer from 0 to max with nothing after it. Out-of-range input from
// strtol fails the range check.
bool ParseCount(const std::string& text, long max, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= 0 && value <= max;
}

// One command line; the answer to print.
std::string RunCommand(CRaceSimulator& simulator, std::string_view line) {
    // The word is the text before the first space, and the rest is trimmed into the argument. For
    // example, "stall 2.5" gives word "stall" and argument "2.5".
    const auto space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string argument(space == std::string_view::npos ? "" : Trim(line.substr(space)));
    if (word == "stall") {
        char* end = nullptr;
        const double seconds = std::strtod(argument.c_str(), &end);
        // The negated comparison also rejects NaN. For example, "stall 2.5" pauses for 2500 ms,
        // and "stall 0.0004" rounds to 0 ms.
        if (argument.empty() || *end != '\0' || !(seconds > 0 && seconds <= 1e6))
            return "error stall needs a number of seconds, more than 0: " + std::string(line);
        simulator.PauseReading(std::chrono::milliseconds(std::llround(seconds * 1000)));
    } else if (word == "quit" && argument.empty()) {
        // The main thread waits for this signal; it ends the program as ^C does.
        ::kill(::getpid(), SIGTERM);
    } else {
        // "quit" followed by anything lands here as an unknown command.
        return "error unknown command: " + std::string(line);
    }
    return "ok " + std::string(line);
}

}  // namespace

// Parses the options, builds or loads the runners, and starts the simulator. It then serves until
// a stop signal and prints the final counts.
int main(int argc, char** argv) {
    CRaceSimulator::COptions options;
    options.port = 8283;
    std::string runnersPath;
    long count = 500;
    long stallAfter = 0;
    long stallSeconds = 0;
    // Options come in pairs. Every option except --help consumes the next argument as its value.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            PrintUsage(std::cout);
            return 0;
        }
        // A last argument with no value after it is reported as needing a value when it starts
        // with "--", and as unknown otherwise.
        if (i + 1 >= argc) {
            std::cerr << "racesim: " << option
                      << (option.rfind("--", 0) == 0 ? " needs a value\n" : ": unknown option\n");
            PrintUsage(std::cerr);
            return 2;
        }
        const std::string value = argv[++i];
        long number = 0;
        int a = 0, b = 0, c = 0, d = 0;
        char rest = 0;
        // A value that fails its check falls through to the final error branch. For example,
        // "--port 70000" exits with status 2.
        if (option == "--port" && ParseCount(value, 65535, number)) {
            options.port = static_cast<int>(number);
        } else if (option == "--layout" && value == "tq04") {
            options.layout = CRaceSimulator::ELayout::Tq04;
        } else if (option == "--layout" && value == "tq05") {
            options.layout = CRaceSimulator::ELayout::Tq05;
        } else if (option == "--layout" && value == "tq06") {
            options.layout = CRaceSimulator::ELayout::Tq06;
        } else if (option == "--layout" && value == "res1") {
            options.layout = CRaceSimulator::ELayout::Res1;
        } else if (option == "--version" &&
                   std::sscanf(value.c_str(), "%d,%d,%d,%d%c", &a, &b, &c, &d, &rest) == 4) {
            options.version = value;
        } else if (option == "--runners") {
            runnersPath = value;
        } else if (option == "--count" && ParseCount(value, 10000000, number)) {
            count = number;
        } else if (option == "--stall-after" && ParseCount(value, 1000000000, number)) {
            stallAfter = number;
        } else if (option == "--stall-seconds" && ParseCount(value, 1000000, number)) {
            stallSeconds = number;
        } else if (option == "--record" && !value.empty()) {
            options.recordPath = value;
        } else {
            std::cerr << "racesim: bad option or value: " << option << " " << value << "\n";
            PrintUsage(std::cerr);
            return 2;
        }
    }
    // A runner file takes precedence: --count is ignored when --runners is given.
    if (!runnersPath.empty()) {
        if (!CRaceSimulator::LoadRunners(runnersPath, options.runners)) {
            std::cerr << "racesim: cannot read " << runnersPath << "\n";
            return 1;
        }
    } else {
        // The count is capped at 10000000 by its parse, so the cast to int cannot overflow.
        options.runners = CRaceSimulator::MakeRunners(static_cast<int>(count), 1);
    }

    const CStopSignals stopSignals;

    CRaceSimulator simulator(options);
    // Runs for hours: the counts at the end are all that is kept.
    simulator.SetRecordCommands(false);
    std::string error;
    if (!simulator.Start(error)) {
        std::cerr << "racesim: " << error << "\n";
        return 1;
    }
    CCommandInput::Say("listening on 127.0.0.1:" + std::to_string(simulator.Port()) + " with " +
                       std::to_string(options.runners.size()) + " runner(s)");

    // The stall is watched from outside the simulator, as an operator would
    // pause it: a coarse look every few milliseconds is all it needs.
    std::atomic<bool> stopping{false};
    std::thread staller;
    if (stallAfter > 0) {
        staller = std::thread([&] {
            using namespace std::chrono_literals;
            // The count is sampled every 5 ms, so reading stops at or somewhat after N commands.
            // The printed count shows where it actually stopped.
            while (!stopping && simulator.CommandCount() < stallAfter)
                std::this_thread::sleep_for(5ms);
            if (stopping) return;
            simulator.SetReading(false);
            CCommandInput::Say("stopped reading after " + std::to_string(simulator.CommandCount()) +
                               " command(s)");
            if (stallSeconds == 0) return;
            const auto resume =
                std::chrono::steady_clock::now() + std::chrono::seconds(stallSeconds);
            while (!stopping && std::chrono::steady_clock::now() < resume)
                std::this_thread::sleep_for(5ms);
            // This also runs when the wait ended because of stopping, and the thread is joined
            // before the simulator stops.
            simulator.SetReading(true);
            CCommandInput::Say("reading again");
        });
    }

    // Each line from standard input is answered on standard output through RunCommand.
    CCommandInput commands(
        [&](std::string_view line) { CCommandInput::Say(RunCommand(simulator, line)); });
    commands.Start();

    // Blocks until an interrupt or termination, including the SIGTERM that "quit" sends.
    stopSignals.Wait();
    // The stall thread sees this within 5 ms. Input and the stall thread are stopped before the
    // simulator, so nothing calls into it after Stop.
    stopping = true;
    commands.Stop();
    if (staller.joinable()) staller.join();
    simulator.Stop();
    // These counts are the only result kept, since command recording is turned off.
    std::cout << "stopped: " << simulator.CommandCount() << " command(s), "
              << simulator.MalformedCount() << " not well formed, " << simulator.ConnectionCount()
              << " connection(s)" << std::endl;
    return 0;
}

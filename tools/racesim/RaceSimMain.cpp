// racesim: the race-management software on loopback, answering the
// acquisition's direct link, for trying it by hand.

#include "CRaceSimulator.h"

#include "common/StopSignals.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

void PrintUsage(std::ostream& out) {
    out << "Usage: racesim [options]\n"
           "Simulates the race-management software Pelorus-Pro on 127.0.0.1. It answers\n"
           "the start-up requests, Ping() and AddKepClock(...) with a result line for each\n"
           "passage. Runs until interrupted (Ctrl+C) or terminated.\n"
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
           "  --help            show this text\n";
}

bool ParseCount(const std::string& text, long max, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= 0 && value <= max;
}

}  // namespace

int main(int argc, char** argv) {
    CRaceSimulator::COptions options;
    options.port = 8283;
    std::string runnersPath;
    long count = 500;
    long stallAfter = 0;
    long stallSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            PrintUsage(std::cout);
            return 0;
        }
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
        } else {
            std::cerr << "racesim: bad option or value: " << option << " " << value << "\n";
            PrintUsage(std::cerr);
            return 2;
        }
    }
    if (!runnersPath.empty()) {
        if (!CRaceSimulator::LoadRunners(runnersPath, options.runners)) {
            std::cerr << "racesim: cannot read " << runnersPath << "\n";
            return 1;
        }
    } else {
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
    std::cout << "listening on 127.0.0.1:" << simulator.Port() << " with " << options.runners.size()
              << " runner(s)" << std::endl;

    // The stall is watched from outside the simulator, as an operator would
    // pause it: a coarse look every few milliseconds is all it needs.
    std::atomic<bool> stopping{false};
    std::thread staller;
    if (stallAfter > 0) {
        staller = std::thread([&] {
            using namespace std::chrono_literals;
            while (!stopping && simulator.CommandCount() < stallAfter)
                std::this_thread::sleep_for(5ms);
            if (stopping) return;
            simulator.SetReading(false);
            std::cout << "stopped reading after " << simulator.CommandCount() << " command(s)"
                      << std::endl;
            if (stallSeconds == 0) return;
            const auto resume =
                std::chrono::steady_clock::now() + std::chrono::seconds(stallSeconds);
            while (!stopping && std::chrono::steady_clock::now() < resume)
                std::this_thread::sleep_for(5ms);
            simulator.SetReading(true);
            std::cout << "reading again" << std::endl;
        });
    }

    stopSignals.Wait();
    stopping = true;
    if (staller.joinable()) staller.join();
    simulator.Stop();
    std::cout << "stopped: " << simulator.CommandCount() << " command(s), "
              << simulator.MalformedCount() << " not well formed, " << simulator.ConnectionCount()
              << " connection(s)" << std::endl;
    return 0;
}

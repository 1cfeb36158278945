// boxsim: one simulated Macsha box on loopback or on a pseudo-terminal, for
// trying the acquisition by hand.

#include "CBoxSimulator.h"

#include "base/Text.h"
#include "common/CCommandInput.h"
#include "common/StopSignals.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Callers pass std::cout for --help, which exits with 0, and std::cerr before a usage error, which
// exits with 2.
void PrintUsage(std::ostream& out) {
    out << "Usage: boxsim [options]\n"
           "Simulates one Macsha timing box. It answers START, STOP, GETTIME, SETTIME,\n"
           "PUSHTAGS and SETBOUNCE and streams detection lines once PUSHTAGS;true is\n"
           "received. Runs until interrupted (Ctrl+C) or terminated.\n"
           "\n"
           "  --port N        TCP port on 127.0.0.1 (default: any free port)\n"
           "  --serial        serve a pseudo-terminal instead of TCP\n"
           "  --box-file PATH append every detection line sent whole to this file, as\n"
           "                  sent (CR LF ends), once it is handed to the link\n"
           "  --chips N       number of distinct chips generated, in turn (default 100)\n"
           "  --rate R        detection lines per second; 0: as fast as the link takes\n"
           "                  them (default 10)\n"
           "  --count N       the stream's last line; 0: endless (default 0)\n"
           "  --first N       start the stream at its line N, chips and their order\n"
           "                  going on from there: for a box started again, the line\n"
           "                  after the last one in its box file (default 1)\n"
           "  --script FILE   send the lines of FILE instead of generated ones\n"
           "  --box-id TEXT   first field of every detection line (default 1)\n"
           "  --prefix TEXT   chip prefix, second field (default AA)\n"
           "  --reboot-after N  after N detection lines, reboot: drop the link, then\n"
           "                  close the next connection at once (TCP only)\n"
           "  --clock-offset MS  start the box clock MS milliseconds ahead of the\n"
           "                  computer's (negative: behind; default 0)\n"
           "  --clock-drift PPM  the box clock gains PPM millionths of the time that\n"
           "                  passes (negative: loses; default 0)\n"
           "  --help          show this text\n"
           "\n"
           "SIGUSR1 prints the box clock's true offset from the computer's:\n"
           "\"clock offset +412 ms\" (positive when the box is ahead).\n"
           "\n"
           "Commands on standard input, one a line, each answered \"ok COMMAND\" or\n"
           "\"error ...\" on standard output once in force:\n"
           "  drop            send only the first half of the next detection line, then\n"
           "                  close the link; that line is lost (not in the box file)\n"
           "                  and the next link goes on with the line after it\n"
           "  reboot          drop the link now, close the next connection at once,\n"
           "                  serve the one after (serial: drop only)\n"
           "  clock MS        the box clock jumps by MS milliseconds (negative: back)\n"
           "  rate R          detection lines per second from now on (0: as fast as\n"
           "                  the link takes them)\n"
           "  burst N         send the next N lines as fast as the link takes them,\n"
           "                  then keep the rate again\n"
           "  pause, resume   stop and restart producing detection lines\n";
}

bool ReadScript(const std::string& path, std::vector<std::string>& lines) {
    // Opened in binary so CR LF line ends reach getline unchanged; one trailing CR is then
    // stripped, so CR LF and LF scripts give the same lines. Lines are appended to `lines`, empty
    // lines included, and false comes only when the file cannot be opened.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

bool ParseSignedNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    // The whole text must be the number: `end != text` rejects an empty or non-numeric text, `*end
    // == '\0'` rejects trailing characters as in "10x", and isfinite rejects "inf" and "nan",
    // which strtod accepts. Fractions and exponents such as "1e3" pass.
    return end != text && *end == '\0' && std::isfinite(value);
}

bool ParseNumber(const char* text, double& value) {
    return ParseSignedNumber(text, value) && value >= 0;
}

bool IsWhole(double value) { return std::floor(value) == value; }

// One command line; the answer to print once it is in force.
std::string RunCommand(CBoxSimulator& box, std::string_view line) {
    // The line splits at its first space: "clock -250" gives word "clock" and argument "-250"; a
    // line without a space gives an empty argument.
    const auto space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string argument(space == std::string_view::npos ? "" : Trim(line.substr(space)));
    const bool bare = argument.empty();
    double number = 0;
    // Parsed once for every command; commands that take no argument require it to be empty, so
    // "drop now" falls through to unknown command.
    const bool numeric = ParseSignedNumber(argument.c_str(), number);
    if (word == "drop" && bare) {
        box.CutNextLine();
    } else if (word == "reboot" && bare) {
        box.Reboot();
    } else if (word == "pause" && bare) {
        box.SetPaused(true);
    } else if (word == "resume" && bare) {
        box.SetPaused(false);
    } else if (word == "clock") {
        // Limits of 1e12 ms for clock and 9e18 for burst stay below the int64_t range, so the
        // casts that follow are defined.
        if (!numeric || !IsWhole(number) || std::fabs(number) > 1e12)
            return "error clock needs a whole number of milliseconds: " + std::string(line);
        box.StepClock(std::chrono::milliseconds(static_cast<int64_t>(number)));
    } else if (word == "rate") {
        // Fractions are allowed: rate 0.5 means one line every two seconds.
        if (!numeric || number < 0 || number > 1e9)
            return "error rate needs a number of lines per second, 0 or more: " + std::string(line);
        box.SetRate(number);
    } else if (word == "burst") {
        if (!numeric || !IsWhole(number) || number < 0 || number > 9e18)
            return "error burst needs a whole number of lines: " + std::string(line);
        box.Burst(static_cast<int64_t>(number));
    } else {
        return "error unknown command: " + std::string(line);
    }
    // The answer echoes the whole command line, as in "ok rate 50".
    return "ok " + std::string(line);
}

}  // namespace

int main(int argc, char** argv) {
    CBoxSimulator::COptions options;
    // Runs for hours: the box file is the record of what was sent.
    options.recordSent = false;
    // The stream's rate defaults to 0 (as fast as the link takes lines); this tool starts at 10
    // lines per second instead.
    CBoxSimulator::CStream stream;
    stream.rate = 10;
    // -1 means no reboot armed; 0 is allowed and reboots before the next detection line.
    int64_t rebootAfter = -1;
    double clockOffsetMs = 0;
    double clockDriftPpm = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            PrintUsage(std::cout);
            return 0;
        }
        if (option == "--serial") {
            options.serial = true;
            continue;
        }
        // Every option but --help, -h and --serial takes the next argument as its value; when none
        // is left, one starting with "--" needs a value and anything else is an unknown option.
        if (i + 1 >= argc) {
            std::cerr << "boxsim: " << option
                      << (option.rfind("--", 0) == 0 ? " needs a value\n" : ": unknown option\n");
            PrintUsage(std::cerr);
            return 2;
        }
        const char* value = argv[++i];
        double number = 0;
        // Both parses are done up front so each branch can pick the one it needs; a value failing
        // its branch's check falls to the final else, with the same error as an unknown option.
        const bool numeric = ParseNumber(value, number);
        double signedNumber = 0;
        const bool signedNumeric = ParseSignedNumber(value, signedNumber);
        if (option == "--port" && numeric && number <= 65535) {
            // The casts here and for --chips and --count keep the whole part only: --port 8080.7
            // listens on 8080.
            options.port = static_cast<int>(number);
        } else if (option == "--box-file") {
            options.boxFilePath = value;
        } else if (option == "--chips" && numeric && number >= 1 && number <= 1e9) {
            stream.chips = static_cast<int>(number);
        } else if (option == "--rate" && numeric) {
            stream.rate = number;
        } else if (option == "--count" && numeric && number <= 9e18) {
            stream.count = static_cast<int64_t>(number);
        } else if (option == "--first" && numeric && IsWhole(number) && number >= 1 &&
                   number <= 9e18) {
            stream.firstLine = static_cast<int64_t>(number);
        } else if (option == "--script") {
            // Lines are appended, so --script given twice streams both files one after the other.
            if (!ReadScript(value, stream.scriptLines)) {
                std::cerr << "boxsim: cannot read " << value << "\n";
                return 1;
            }
        } else if (option == "--box-id") {
            options.boxId = value;
        } else if (option == "--prefix") {
            options.chipPrefix = value;
        } else if (option == "--reboot-after" && numeric && number <= 9e18) {
            rebootAfter = static_cast<int64_t>(number);
        } else if (option == "--clock-offset" && signedNumeric && std::fabs(signedNumber) <= 1e12) {
            clockOffsetMs = signedNumber;
        } else if (option == "--clock-drift" && signedNumeric && std::fabs(signedNumber) <= 1e6) {
            clockDriftPpm = signedNumber;
        } else {
            std::cerr << "boxsim: bad option or value: " << option << " " << value << "\n";
            PrintUsage(std::cerr);
            return 2;
        }
    }

    // SIGUSR1 is among the signals waited for, so Wait can return it for the offset report; any
    // other signal it returns ends the run.
    const CStopSignals stopSignals({SIGUSR1});

    CBoxSimulator simulator(options);
    // The stream, reboot and clock settings are all applied before Start, so the first connection
    // already sees them.
    simulator.SetStream(stream);
    if (rebootAfter >= 0) simulator.RebootAfterLines(rebootAfter);
    // The offset is rounded to whole milliseconds: 12.6 becomes 13.
    simulator.SetClockOffset(std::chrono::milliseconds(std::llround(clockOffsetMs)));
    simulator.SetClockDrift(clockDriftPpm);
    std::string error;
    if (!simulator.Start(error)) {
        std::cerr << "boxsim: " << error << "\n";
        return 1;
    }
    // Port() reports the port in use, which matters when --port was left at 0.
    if (options.serial)
        CCommandInput::Say("serial device " + simulator.DevicePath());
    else
        CCommandInput::Say("listening on 127.0.0.1:" + std::to_string(simulator.Port()));

    CCommandInput commands(
        [&](std::string_view line) { CCommandInput::Say(RunCommand(simulator, line)); });
    commands.Start();
    while (stopSignals.Wait() == SIGUSR1) {
        const long long offset = simulator.ClockOffset().count();
        // Zero and positive offsets get a "+"; negative ones carry their own minus: 412 gives
        // "clock offset +412 ms", -30 gives "clock offset -30 ms".
        CCommandInput::Say("clock offset " + std::string(offset < 0 ? "" : "+") +
                           std::to_string(offset) + " ms");
    }
    // Commands stop before the simulator, so no command reaches it while it stops.
    commands.Stop();
    simulator.Stop();
    // The final tally counts detection lines sent whole and the connections served over the run.
    std::cout << "stopped: " << simulator.LinesSent() << " detection lines sent, "
              << simulator.ConnectionCount() << " connection(s)" << std::endl;
    return 0;
}

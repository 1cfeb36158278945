#include "console/CConsoleSettingsCommands.h"

#include "base/CProfile.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleHost.h"
#include "console/ConsoleLine.h"

#include <algorithm>

namespace {

// VALUE is the rest of the line, blanks and tabs inside it kept.
bool Set(CConsoleCommands& console, const CConsoleLine& line) {
    CConsoleHost& host = console.Host();
    const std::vector<std::string>& words = line.Words();
    const std::string value = line.Rest(3);
    const std::string name = words[1] + " " + words[2];
    // Stored as it is, such a byte would come back as something else (a line
    // break as a blank) or make the whole file unreadable (NUL).
    const auto control = std::find_if(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
    if (control != value.end()) {
        host.Refuse("Cannot store " + name +
                    ": a value cannot hold a control character but the tab");
    } else if (value.size() > CProfile::kMaxTextLength) {
        host.Refuse("Cannot store " + name + ": the value has " + std::to_string(value.size()) +
                    " bytes, at most " + std::to_string(CProfile::kMaxTextLength));
    } else if (!CProfile::WriteText(words[1], words[2], value)) {
        host.Refuse("Cannot store " + name);
    } else {
        // What a read gives, which is what `get` prints: enclosing quotes, for
        // one, do not survive the file's format.
        host.PrintLine("[Set] ", name + "=" + CProfile::ReadText(words[1], words[2], ""));
    }
    return true;
}

bool Get(CConsoleCommands& console, const CConsoleLine& line) {
    const std::vector<std::string>& words = line.Words();
    // A key is absent only when neither of two different defaults is
    // overridden.
    const std::string first = CProfile::ReadText(words[1], words[2], "\x01");
    const std::string second = CProfile::ReadText(words[1], words[2], "\x02");
    if (first == "\x01" && second == "\x02")
        console.Host().PrintLine("[Get] ", words[1] + " " + words[2]);
    else
        console.Host().PrintLine("[Get] ", words[1] + " " + words[2] + "=" + first);
    return true;
}

constexpr CConsoleCommand kRows[] = {
    {.synopsis = "set SECTION KEY VALUE",
     .meaning = "store one setting in Tarvex.ini",
     .usage = "Usage: set SECTION KEY VALUE",
     .minWords = 3,
     .maxWords = CConsoleCommand::kAnyCount,
     .run = Set},
    {.synopsis = "get SECTION KEY",
     .meaning = "print one setting of Tarvex.ini",
     .usage = "Usage: get SECTION KEY",
     .minWords = 3,
     .maxWords = 3,
     .run = Get},
};

}  // namespace

std::span<const CConsoleCommand> CConsoleSettingsCommands::Rows() { return kRows; }

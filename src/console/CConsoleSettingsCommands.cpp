#include "console/CConsoleSettingsCommands.h"

#include "base/CProfile.h"
#include "base/CSettingsRegistry.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleHost.h"
#include "console/ConsoleLine.h"

#include <algorithm>
#include <optional>

namespace {

// The table's entry for SECTION KEY; nothing, with the refusal said, for a
// key the program does not know: stored, it would be read by nobody.
std::optional<CSettingsRegistry::CFound> Known(CConsoleHost& host, const std::string& section,
                                               const std::string& key) {
    CSettingsRegistry::CFound found = CSettingsRegistry::Find(section, key);
    if (found.key) return found;
    if (!CSettingsRegistry::KnowsSection(section))
        host.Refuse("Unknown section: " + section);
    else
        host.Refuse("Unknown setting: " + section + " " + key);
    return std::nullopt;
}

// VALUE is the rest of the line, blanks and tabs inside it kept.
bool Set(CConsoleCommands& console, const CConsoleLine& line) {
    CConsoleHost& host = console.Host();
    const std::vector<std::string>& words = line.Words();
    const std::string value = line.Rest(3);
    const std::string name = words[1] + " " + words[2];
    const std::optional<CSettingsRegistry::CFound> found = Known(host, words[1], words[2]);
    if (!found) return true;
    const CSettingKey& key = *found->key;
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
    } else if (const auto refusal = CSettingsRegistry::Refusal(key, value)) {
        host.Refuse("Cannot store " + name + ": " + std::string(*refusal));
    } else if (!CSettingsRegistry::WriteStored(key, value, found->index)) {
        host.Refuse("Cannot store " + name);
    } else {
        // What a read gives, which is what `get` prints: enclosing quotes, for
        // one, do not survive the file's format.
        const std::string stored = CSettingsRegistry::ReadStored(key, found->index).value_or("");
        host.PrintLine("[Set] ", name + "=" + stored);
        host.PrintLine("[Set] ",
                       name + (key.apply == ESettingApply::Now ? " applies now"
                                                               : " applies at the next start"));
    }
    return true;
}

bool Get(CConsoleCommands& console, const CConsoleLine& line) {
    const std::vector<std::string>& words = line.Words();
    const std::optional<CSettingsRegistry::CFound> found =
        Known(console.Host(), words[1], words[2]);
    if (!found) return true;
    const std::string name = words[1] + " " + words[2];
    if (const auto stored = CSettingsRegistry::ReadStored(*found->key, found->index))
        console.Host().PrintLine("[Get] ", name + "=" + *stored);
    else
        console.Host().PrintLine("[Get] ", name);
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

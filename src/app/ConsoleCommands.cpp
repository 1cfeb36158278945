/*
 * Runs one typed console line at a time by splitting it into whitespace-separated words and
 * dispatching on the first. Each command either acts on the core or prints an "[Error] " line
 * through the host. Only quit, status, reload, loglevel and "clear log" do any work; the other
 * listed commands are refused as unavailable, and anything else as unknown.
 */
#include "app/ConsoleCommands.h"

#include "app/ConsoleHost.h"
#include "boxes/CBoxSettings.h"
#include "core/CTarvexCore.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> SplitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Commands whose features are not part of this build yet.
const std::set<std::string> kNotYetAvailable = {
    "connect", "disconnect", "box", "sync", "clocks", "link",
    "export", "forget", "insert", "logdetections", "scroll",
};

bool ParseInt(const std::string& text, int& value) {
    // At most nine characters, so whatever strtol returns fits in an int; an empty text or any
    // trailing non-digit, such as "25x", is rejected.
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

void CConsoleCommands::Refuse(const std::string& text) { m_host.PrintLine("[Error] ", text); }

void CConsoleCommands::Execute(const std::string& line) {
    const std::vector<std::string> words = SplitWords(line);
    if (words.empty()) return;
    const std::string& command = words[0];
    // Since words is non-empty, the line has a non-blank character and first is a valid position;
    // trimmed strips only leading and trailing blanks and tabs before the text is echoed in
    // messages.
    const size_t first = line.find_first_not_of(" \t");
    const std::string trimmed = line.substr(first, line.find_last_not_of(" \t") - first + 1);

    if (command == "quit" && words.size() == 1) {
        Quit();
    } else if (command == "status" && words.size() == 1) {
        PrintStatus();
    } else if (command == "reload" && words.size() == 1) {
        m_core.ReloadChipTable();
    } else if (command == "loglevel") {
        int level = 0;
        const int choice =
            words.size() == 2 && ParseInt(words[1], level) ? LogLevelChoiceIndex(level) : -1;
        if (choice < 0)
            Refuse("Usage: loglevel 0|25|50|75|100");
        else
            m_core.SelectLogLevel(choice);
    } else if (command == "clear") {
        if (words.size() == 2 && words[1] == "log")
            m_core.ClearLog();
        else if (words.size() == 2 && (words[1] == "detections" || words[1] == "summary"))
            Refuse("Not available in this version: " + trimmed);
        else
            Refuse("Usage: clear log|detections|summary");
    } else if (kNotYetAvailable.count(command)) {
        Refuse("Not available in this version: " + trimmed);
    } else {
        Refuse("Unknown command: " + trimmed);
    }
}

void CConsoleCommands::Quit() {
    // Repeated quit commands or stop signals have no further effect: only the first one cancels
    // through the core and stops the host.
    if (m_quitting) return;
    m_quitting = true;
    m_core.OnCancel(/*ctrlHeld=*/true);
    m_host.Quit();
}

void CConsoleCommands::PrintStatus() {
    m_host.PrintLine("[Count] ", m_core.CountLabel());
    for (int i = 0; i < CBoxSettings::kSlots; ++i) {
        const CBoxSettings box = CBoxSettings::Load(i);
        const char* state = box.IsDeclared() ? "Box not connected" : "Box undefined";
        m_host.PrintLine("[Box " + std::to_string(i + 1) + "] ", box.Label() + " " + state);
    }
    m_host.PrintLine("[Link] ", "not connected");
}

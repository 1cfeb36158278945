#include "console/ConsoleCommands.h"

#include "application/CTarvexApp.h"
#include "application/CTarvexCore.h"
#include "base/CDayStamps.h"
#include "base/CLog.h"
#include "console/CConsoleImportCommands.h"
#include "console/CConsoleLinesCommands.h"
#include "console/ConsoleHelp.h"
#include "console/ConsoleHost.h"
#include "console/ConsoleInput.h"
#include "console/ConsoleView.h"
#include "detections/CManualInsertion.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace {

std::vector<std::string> SplitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool ParseInt(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    value = static_cast<int>(parsed);
    return true;
}

constexpr std::string_view kSetBounce = "SETBOUNCE;";

// The box menu's raw commands, as the console accepts them. A SETBOUNCE
// value is checked apart, so that its refusal can say what is wrong.
bool IsBoxMenuCommand(const std::string& command) {
    static const std::set<std::string> kFixed = {"START",   "STOP",          "GETTIME",
                                                 "SETTIME", "PUSHTAGS;true", "PUSHTAGS;false"};
    return kFixed.count(command) || command.starts_with(kSetBounce);
}

// A SETBOUNCE command's value, whole digits only, so that the box is sent
// exactly the number it was asked for; any other command is Valid.
EBounceValue BounceValue(const std::string& command) {
    if (!command.starts_with(kSetBounce)) return EBounceValue::Valid;
    const std::string_view text = std::string_view(command).substr(kSetBounce.size());
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return EBounceValue::NotANumber;
    int seconds = 0;
    return ParseBounceSeconds(text, seconds);
}

}  // namespace

void CConsoleCommands::Refuse(const std::string& text) { m_host.PrintLine("[Error] ", text); }

void CConsoleCommands::RefuseOverlongLine(size_t length) {
    Refuse("Line of " + std::to_string(length) + " bytes refused (at most " +
           std::to_string(CConsoleInput::kMaxLineLength) + ")");
}

void CConsoleCommands::Execute(const std::string& line) {
    const std::vector<std::string> words = SplitWords(line);
    if (words.empty()) return;
    // A stop never waits behind a listing or a download: it cuts it short.
    const bool quit = words[0] == "quit" && words.size() == 1;
    if (!quit && m_ftp.Defer(line)) return;
    if (DeferBehindExport(line)) return;
    const std::string& command = words[0];
    const size_t first = line.find_first_not_of(" \t");
    const std::string trimmed = line.substr(first, line.find_last_not_of(" \t") - first + 1);
    const bool alone = words.size() == 1;

    if (command == "quit" && alone) {
        Quit();
    } else if (command == "status" && alone) {
        PrintStatus();
    } else if (command == "help" && alone) {
        PrintHelp();
    } else if (command == "page" && alone) {
        const std::string page = m_core.StatusPageAddress();
        m_host.PrintLine("[Page] ", page.empty() ? "off" : page);
    } else if (command == "reload" && alone) {
        m_core.ReloadChipTable();
    } else if (command == "connect" && alone) {
        if (m_core.IsAcquiring())
            Refuse("Boxes already connected");
        else
            m_core.ToggleAcquisition();
    } else if (command == "disconnect" && alone) {
        if (!m_core.IsAcquiring())
            Refuse("Boxes not connected");
        else
            m_core.ReleaseAcquisition();
    } else if (command == "box") {
        ExecuteBox(words);
    } else if (command == "sync" && alone) {
        m_core.SynchronizeBoxes();
    } else if (command == "clocks" && alone) {
        m_core.RequestBoxTimes();
    } else if (command == "export" && alone) {
        // The window's button does nothing then; a typed command says so.
        if (m_core.Detections().Count() == 0)
            Refuse("Nothing to export: no detection recorded");
        else
            m_core.ExportDetections();
    } else if (command == "forget" && alone) {
        m_core.ForgetDetections();
    } else if (command == "logdetections") {
        ExecuteSwitch(words, &CTarvexCore::SetLogDetections);
    } else if (command == "scroll") {
        ExecuteSwitch(words, &CTarvexCore::SetScrollDetections);
    } else if (command == "loglevel") {
        int level = 0;
        const int choice =
            words.size() == 2 && ParseInt(words[1], level) ? LogLevelChoiceIndex(level) : -1;
        if (choice < 0)
            Refuse("Usage: loglevel 0|25|50|75|100");
        else
            m_core.SelectLogLevel(choice);
    } else if (command == "clear") {
        const std::string what = words.size() == 2 ? words[1] : "";
        if (what == "log")
            m_core.ClearLog();
        else if (what == "detections")
            m_core.ClearDetectionsWindow();
        else if (what == "summary")
            m_core.ClearSummaryWindow();
        else
            Refuse("Usage: clear log|detections|summary");
    } else if (command == "link") {
        if (words.size() == 2 && (words[1] == "on" || words[1] == "off"))
            m_core.SetLinkWanted(words[1] == "on");
        else
            Refuse("Usage: link on|off");
    } else if (command == "ftp") {
        m_ftp.Execute(line);
    } else if (command == "insert") {
        ExecuteInsert(words);
    } else if (command == "import") {
        // A name in double quotes may hold blanks, and "" is an empty name.
        CConsoleImportCommands(m_core, m_host).Execute(CConsoleFtpCommands::SplitQuotedWords(line));
    } else if (CConsoleLinesCommands::Handles(command)) {
        CConsoleLinesCommands lines(m_core, m_host, [this] {
            m_exportRunning = false;
            ResumeAfterExport();
        });
        lines.Execute(trimmed, words);
        if (lines.StartedExport()) m_exportRunning = true;
    } else {
        Refuse("Unknown command: " + trimmed + " (type help)");
    }
}

void CConsoleCommands::ExecuteSwitch(const std::vector<std::string>& words,
                                     void (CTarvexCore::*set)(bool)) {
    if (words.size() == 2 && (words[1] == "on" || words[1] == "off"))
        (m_core.*set)(words[1] == "on");
    else
        Refuse("Usage: " + words[0] + " on|off");
}

void CConsoleCommands::ExecuteBox(const std::vector<std::string>& words) {
    static const char* kUsage =
        "Usage: box 1-4 connect|disconnect|START|STOP|GETTIME|SETTIME|PUSHTAGS;true|"
        "PUSHTAGS;false|SETBOUNCE;SECONDS";
    int number = 0;
    if (words.size() != 3 || !ParseInt(words[1], number) || number < 1 ||
        number > CTarvexCore::kBoxSlots) {
        Refuse(kUsage);
        return;
    }
    const int index = number - 1;
    const std::string& action = words[2];
    const bool active = m_core.IsBoxActive(index);
    const std::string box = "Box " + std::to_string(number);
    if (!m_core.IsBoxDeclared(index)) {
        Refuse(box + " is not declared");
    } else if (action == "connect") {
        if (active)
            Refuse(box + " already connected");
        else
            m_core.ConnectBox(index);
    } else if (action == "disconnect") {
        if (!active)
            Refuse(box + " not connected");
        else
            m_core.DisconnectBox(index);
    } else if (!IsBoxMenuCommand(action) || BounceValue(action) == EBounceValue::NotANumber) {
        Refuse(kUsage);
    } else if (BounceValue(action) == EBounceValue::OutOfRange) {
        Refuse("Bounce time out of range " + std::string(kBounceRangeText) + ": " +
               action.substr(kSetBounce.size()));
    } else if (!active) {
        Refuse(box + " not connected");
    } else {
        m_core.SendBoxCommand(index, action);
    }
}

void CConsoleCommands::ExecuteInsert(const std::vector<std::string>& words) {
    int correction = 0;
    if (words.size() < 4 || words.size() > 5 ||
        (words.size() == 5 &&
         (!ParseInt(words[4], correction) || correction < 0 || correction >= CDayStamps::kDays))) {
        Refuse("Usage: insert BIB TIME DETECTOR [CORRECTION 0-3]");
        return;
    }
    if (!m_core.CanInsertDetection()) return;
    CManualInput input;
    input.bib = words[1];
    input.time = words[2];
    const std::vector<std::string> detectors = m_core.DetectorList();
    for (size_t i = 0; i < detectors.size(); ++i)
        if (detectors[i] == words[3]) input.detectorIndex = static_cast<int>(i);
    input.correction = words.size() == 5 ? correction : m_core.DefaultCorrection();
    std::string failure;
    if (!m_core.InsertDetection(input, &failure) &&
        failure == CManualInsertion::kNoDetectorMessage) {
        std::string known;
        for (const std::string& detector : detectors)
            known += (known.empty() ? "" : ", ") + detector;
        Refuse(
            "Detector identifiers are those of the declared boxes (BoxIdDetector0 to "
            "BoxIdDetector3 in [IpicoBoxes] of Tarvex.ini): " +
            (known.empty() ? std::string("none is declared") : known));
    }
}

bool CConsoleCommands::DeferBehindExport(const std::string& line) {
    if (!m_exportRunning && (m_afterExport.empty() || m_resumingAfterExport)) return false;
    m_afterExport.push_back(line);
    return true;
}

// One waiting line per posted task, so that a `quit` among them ends the
// host's loop before the lines after it.
void CConsoleCommands::ResumeAfterExport() {
    if (m_exportRunning || m_afterExport.empty()) return;
    const std::string line = m_afterExport.front();
    m_afterExport.pop_front();
    m_resumingAfterExport = true;
    Execute(line);
    m_resumingAfterExport = false;
    if (!m_exportRunning && !m_afterExport.empty()) m_host.Post([this] { ResumeAfterExport(); });
}

void CConsoleCommands::Quit() {
    if (m_quitting) return;
    m_quitting = true;
    m_ftp.CutShortAtExit();
    if (!m_afterExport.empty())
        m_core.App().Log().Log(0, "## " + std::to_string(m_afterExport.size()) +
                                      " command(s) waiting for the export dropped at exit");
    m_afterExport.clear();
    m_core.Exit(/*ctrlHeld=*/true);
    m_host.Quit();
}

void CConsoleCommands::PrintStatus() {
    m_host.PrintLine("[Count] ", m_core.CountLabel());
    for (int i = 0; i < CTarvexCore::kBoxSlots; ++i)
        m_host.PrintLine("[Box " + std::to_string(i + 1) + "] ", m_core.BoxStatusLine(i));
    m_host.PrintLine("[Link] ", LinkLookText(m_core.LinkLook()));
}

void CConsoleCommands::PrintHelp() {
    for (const CConsoleHelpEntry& entry : ConsoleHelpEntries())
        m_host.PrintLine("[Help] ", std::string(entry.usage) + "\t" + std::string(entry.meaning));
}

/*
 * Defines the console's acquisition commands as one constant table of rows. Each row gives a
 * synopsis, a meaning, a usage text, optional word limits or a subverb, and a run function that
 * works through the console's core and host. Each run function returns false when the words
 * themselves are wrong. It returns true once the line has been dealt with, including when it was
 * refused with a message. The box, insert and status handlers are free functions shared through
 * the table; the rest are inline lambdas. Rows() exposes the table as a span.
 */
#include "console/CConsoleAcquisitionCommands.h"

#include "application/CTarvexCore.h"
#include "base/CDayStamps.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleHost.h"
#include "console/ConsoleLine.h"
#include "console/ConsoleView.h"
#include "detections/CManualInsertion.h"

#include <cstdlib>
#include <set>

namespace {

using CWords = std::vector<std::string>;

// Shared by both box rows, so either form of a wrong box line shows every accepted action.
constexpr const char* kBoxUsage =
    "Usage: box 1-4 connect|disconnect|START|STOP|GETTIME|SETTIME|PUSHTAGS;true|"
    "PUSHTAGS;false|SETBOUNCE;SECONDS";

// Nine characters at most, so any value strtol accepts here fits an int without an overflow check.
// Empty text and trailing characters (for example "3x") are refused.
bool ParseInt(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    value = static_cast<int>(parsed);
    return true;
}

// The prefix keeps its semicolon, so the value starts right after it: "SETBOUNCE;5" gives "5".
constexpr std::string_view kSetBounce = "SETBOUNCE;";

// The box menu's raw commands, as the console accepts them. A SETBOUNCE
// value is checked apart, so that its refusal can say what is wrong.
bool IsBoxMenuCommand(const std::string& command) {
    // Compared exactly and with case: "start" or "PUSHTAGS;TRUE" is not a box command.
    static const std::set<std::string> kFixed = {"START",   "STOP",          "GETTIME",
                                                 "SETTIME", "PUSHTAGS;true", "PUSHTAGS;false"};
    // Any SETBOUNCE; prefix passes here whatever follows; BounceValue judges the value.
    return kFixed.count(command) || command.starts_with(kSetBounce);
}

// A SETBOUNCE command's value, whole digits only, so that the box is sent
// exactly the number it was asked for; any other command is Valid.
EBounceValue BounceValue(const std::string& command) {
    // Commands other than SETBOUNCE have no value to check.
    if (!command.starts_with(kSetBounce)) return EBounceValue::Valid;
    const std::string_view text = std::string_view(command).substr(kSetBounce.size());
    // Only plain digits count: "SETBOUNCE;", "SETBOUNCE;-1" and "SETBOUNCE;2.5" all give
    // NotANumber and so the usage.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return EBounceValue::NotANumber;
    int seconds = 0;
    // The range decision is left to ParseBounceSeconds, whose EBounceValue is returned unchanged.
    return ParseBounceSeconds(text, seconds);
}

// `on` or `off` as the second word switches; any other word is refused.
bool Switch(const CConsoleLine& line, CTarvexCore& core, void (CTarvexCore::*set)(bool)) {
    // Indexing is within bounds because every row that calls Switch allows exactly two words.
    const std::string& word = line.Words()[1];
    if (word != "on" && word != "off") return false;
    (core.*set)(word == "on");
    return true;
}

// The slot, 0 to 3, that `box N ...` names, and whether a box is declared
// there (when none is, the refusal is said); false for a number out of range.
bool DeclaredBox(CConsoleCommands& console, const CWords& words, int& index, bool& declared) {
    int number = 0;
    // "box 0", "box 5" or "box x" give false, so the words are rejected rather than refused with a
    // message.
    if (!ParseInt(words[1], number) || number < 1 || number > CTarvexCore::kBoxSlots) return false;
    index = number - 1;
    declared = console.Core().IsBoxDeclared(index);
    // An undeclared box is refused here, yet the function still returns true: the line was well
    // formed.
    if (!declared) console.Host().Refuse("Box " + std::to_string(number) + " is not declared");
    return true;
}

bool BoxConnection(CConsoleCommands& console, const CConsoleLine& line) {
    const CWords& words = line.Words();
    int index = 0;
    bool declared = false;
    if (!DeclaredBox(console, words, index, declared)) return false;
    // The refusal was already printed by DeclaredBox; returning true keeps the usage from being
    // added.
    if (!declared) return true;
    CTarvexCore& core = console.Core();
    const bool active = core.IsBoxActive(index);
    const std::string box = "Box " + std::to_string(index + 1);
    // Any third word other than "connect" takes the disconnect branch.
    if (words[2] == "connect") {
        if (active)
            console.Host().Refuse(box + " already connected");
        else
            core.ConnectBox(index);
    } else if (!active) {
        console.Host().Refuse(box + " not connected");
    } else {
        core.DisconnectBox(index);
    }
    return true;
}

bool BoxCommand(CConsoleCommands& console, const CConsoleLine& line) {
    const CWords& words = line.Words();
    int index = 0;
    bool declared = false;
    if (!DeclaredBox(console, words, index, declared)) return false;
    if (!declared) return true;
    const std::string& action = words[2];
    // Checked in this order: an unknown action or a non-digit bounce gives the usage, then an
    // out-of-range bounce is refused, then a disconnected box. A bad bounce value is therefore
    // reported even for a box that is not connected.
    if (!IsBoxMenuCommand(action) || BounceValue(action) == EBounceValue::NotANumber) return false;
    if (BounceValue(action) == EBounceValue::OutOfRange)
        console.Host().Refuse("Bounce time out of range " + std::string(kBounceRangeText) + ": " +
                              action.substr(kSetBounce.size()));
    else if (!console.Core().IsBoxActive(index))
        console.Host().Refuse("Box " + std::to_string(index + 1) + " not connected");
    else
        console.Core().SendBoxCommand(index, action);
    return true;
}

bool Insert(CConsoleCommands& console, const CConsoleLine& line) {
    const CWords& words = line.Words();
    CTarvexCore& core = console.Core();
    int correction = 0;
    // The optional fifth word must be a day correction from 0 to kDays - 1, and it is checked
    // before anything else is done. "insert 12 10:00:00 A 9" gives the usage.
    if (words.size() == 5 &&
        (!ParseInt(words[4], correction) || correction < 0 || correction >= CDayStamps::kDays))
        return false;
    // Returns true with no message here when the core cannot take an insertion now.
    if (!core.CanInsertDetection()) return true;
    CManualInput input;
    input.bib = words[1];
    input.time = words[2];
    const std::vector<std::string> detectors = core.DetectorList();
    // No break: with duplicate detector names the last match wins. With no match, detectorIndex
    // keeps its default.
    for (size_t i = 0; i < detectors.size(); ++i)
        if (detectors[i] == words[3]) input.detectorIndex = static_cast<int>(i);
    // Without the fifth word the core's default correction is used.
    input.correction = words.size() == 5 ? correction : core.DefaultCorrection();
    std::string failure;
    // Only the missing-detector failure gets this list; other failures print nothing here.
    if (!core.InsertDetection(input, &failure) && failure == CManualInsertion::kNoDetectorMessage) {
        std::string known;
        for (const std::string& detector : detectors)
            known += (known.empty() ? "" : ", ") + detector;
        console.Host().Refuse(
            "Detector identifiers are those of the declared boxes (BoxIdDetector0 to "
            "BoxIdDetector3 in [IpicoBoxes] of Tarvex.ini): " +
            (known.empty() ? std::string("none is declared") : known));
    }
    return true;
}

// Prints the count line, one line per box slot numbered from 1, and then the link state.
void PrintStatus(CTarvexCore& core, CConsoleHost& host) {
    host.PrintLine("[Count] ", core.CountLabel());
    for (int i = 0; i < CTarvexCore::kBoxSlots; ++i)
        host.PrintLine("[Box " + std::to_string(i + 1) + "] ", core.BoxStatusLine(i));
    host.PrintLine("[Link] ", LinkLookText(core.LinkLook()));
}

// Rows without minWords or maxWords rely on the defaults of CConsoleCommand. The two box rows
// differ only in that the first names the subverbs connect and disconnect at word 2.
constexpr CConsoleCommand kRows[] = {
    {.synopsis = "connect",
     .meaning = "connect to the boxes and start them",
     .usage = "Usage: connect",
     .run =
         [](CConsoleCommands& console, const CConsoleLine&) {
             // ToggleAcquisition would stop a running acquisition, so this check makes "connect"
             // only ever start one.
             if (console.Core().IsAcquiring())
                 console.Host().Refuse("Boxes already connected");
             else
                 console.Core().ToggleAcquisition();
             return true;
         }},
    {.synopsis = "disconnect",
     .meaning = "disconnect from the boxes",
     .usage = "Usage: disconnect",
     .run =
         [](CConsoleCommands& console, const CConsoleLine&) {
             // The mirror of connect: without an acquisition there is nothing to release, so the
             // command is refused.
             if (!console.Core().IsAcquiring())
                 console.Host().Refuse("Boxes not connected");
             else
                 console.Core().ReleaseAcquisition();
             return true;
         }},
    {.synopsis = "box N connect|disconnect",
     .meaning = "connect or disconnect box N (1 to 4) alone",
     .usage = kBoxUsage,
     .subverb = "connect|disconnect",
     .subverbAt = 2,
     .minWords = 3,
     .maxWords = 3,
     .run = BoxConnection},
    {.synopsis = "box N START|STOP|GETTIME|SETTIME|PUSHTAGS;true|PUSHTAGS;false|SETBOUNCE;SECONDS",
     .meaning = "send that command to box N",
     .usage = kBoxUsage,
     .minWords = 3,
     .maxWords = 3,
     .run = BoxCommand},
    {.synopsis = "sync",
     .meaning = "set the boxes' clocks to this computer's",
     .usage = "Usage: sync",
     .run =
         [](CConsoleCommands& console, const CConsoleLine&) {
             console.Core().SynchronizeBoxes();
             return true;
         }},
    {.synopsis = "clocks",
     .meaning = "show the boxes' clocks",
     .usage = "Usage: clocks",
     .run =
         [](CConsoleCommands& console, const CConsoleLine&) {
             console.Core().RequestBoxTimes();
             return true;
         }},
    {.synopsis = "link on|off",
     .meaning = "open or close the direct link to the race software",
     .usage = "Usage: link on|off",
     .minWords = 2,
     .maxWords = 2,
     .run =
         [](CConsoleCommands& console, const CConsoleLine& line) {
             // SetLinkWanted receives true for "on" and false for "off"; any other word gives the
             // usage.
             return Switch(line, console.Core(), &CTarvexCore::SetLinkWanted);
         }},
    {.synopsis = "export",
     .meaning = "write every recorded detection to the detection file",
     .usage = "Usage: export",
     .run =
         [](CConsoleCommands& console, const CConsoleLine&) {
             // The window's button does nothing then; a typed command says so.
             if (console.Core().Detections().Count() == 0)
                 console.Host().Refuse("Nothing to export: no detection recorded");
             else
                 console.Core().ExportDetections();
             // The refusal counts as handled, so true is returned.
             return true;
         }},
    {.synopsis = "forget",
     .meaning = "forget every recorded detection",
     .usage = "Usage: forget",
     .run =
         [](CConsoleCommands& console, const CConsoleLine&) {
             console.Core().ForgetDetections();
             return true;
         }},
    {.synopsis = "insert BIB TIME DETECTOR [CORRECTION]",
     .meaning = "record a time by hand (CORRECTION: 0 to 3, the day's time correction)",
     .usage = "Usage: insert BIB TIME DETECTOR [CORRECTION 0-3]",
     .minWords = 4,
     .maxWords = 5,
     .run = Insert},
    {.synopsis = "reload",
     .meaning = "read the chip table again",
     .usage = "Usage: reload",
     .run =
         [](CConsoleCommands& console, const CConsoleLine&) {
             // The core decides which file is read and what is reported.
             console.Core().ReloadChipTable();
             return true;
         }},
    {.synopsis = "loglevel N",
     .meaning = "show log lines up to level N (0, 25, 50, 75 or 100)",
     .usage = "Usage: loglevel 0|25|50|75|100",
     .minWords = 2,
     .maxWords = 2,
     .run =
         [](CConsoleCommands& console, const CConsoleLine& line) {
             int level = 0;
             // -1 stands for a word that is not an integer. A negative index from
             // LogLevelChoiceIndex is rejected the same way.
             const int choice = ParseInt(line.Words()[1], level) ? LogLevelChoiceIndex(level) : -1;
             if (choice < 0) return false;
             console.Core().SelectLogLevel(choice);
             return true;
         }},
    {.synopsis = "logdetections on|off",
     .meaning = "add each detection to the detections list, or not",
     .usage = "Usage: logdetections on|off",
     .minWords = 2,
     .maxWords = 2,
     .run =
         [](CConsoleCommands& console, const CConsoleLine& line) {
             return Switch(line, console.Core(), &CTarvexCore::SetLogDetections);
         }},
    {.synopsis = "scroll on|off",
     .meaning = "follow the newest detection, or not",
     .usage = "Usage: scroll on|off",
     .minWords = 2,
     .maxWords = 2,
     .run =
         [](CConsoleCommands& console, const CConsoleLine& line) {
             return Switch(line, console.Core(), &CTarvexCore::SetScrollDetections);
         }},
    {.synopsis = "clear log|detections|summary",
     .meaning = "empty that window",
     .usage = "Usage: clear log|detections|summary",
     .minWords = 2,
     .maxWords = 2,
     .run =
         [](CConsoleCommands& console, const CConsoleLine& line) {
             // Any word other than the three listed gives the usage.
             const std::string& what = line.Words()[1];
             if (what == "log")
                 console.Core().ClearLog();
             else if (what == "detections")
                 console.Core().ClearDetectionsWindow();
             else if (what == "summary")
                 console.Core().ClearSummaryWindow();
             else
                 return false;
             return true;
         }},
    {.synopsis = "status",
     .meaning = "print the count, every box's state and the link's",
     .usage = "Usage: status",
     .run =
         [](CConsoleCommands& console, const CConsoleLine&) {
             PrintStatus(console.Core(), console.Host());
             return true;
         }},
};

}  // namespace

// The span views the namespace-scope constant array, which lives as long as the program.
std::span<const CConsoleCommand> CConsoleAcquisitionCommands::Rows() { return kRows; }

/*
 * Turns the console's `import` lines into the import model's search, merge and save, and serves as
 * that model's sink and search view, so the model's log and progress come out as printed lines.
 * Each form checks its words and then hands the work to the model. Only when the model reports a
 * start is the wait rule begun. It is ended either by SearchEnded or by the completion callback
 * given to Merge and Save, after which the waiting lines run. Progress lines share one pace, which
 * is restarted at each Begin.
 */
#include "console/CConsoleImportCommands.h"

#include "application/CTarvexCore.h"
#include "base/CDayStamps.h"
#include "console/CConsoleWaitRule.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleHost.h"
#include "console/ConsoleLine.h"

namespace {

// Each form's own usage is said when its day or correction word is refused; the rows carry the
// combined kImportUsage instead.
constexpr const char* kSearchUsage = "Usage: import FILE YYYY-MM-DD FROM TO [verbose]";
constexpr const char* kMergeUsage = "Usage: import merge DETECTOR [CORRECTION 0-3]";
constexpr const char* kSaveUsage = "Usage: import save DETECTOR OUTPUT [CORRECTION 0-3]";
// Words that fit none of the three forms are answered with all three.
constexpr const char* kImportUsage =
    "Usage: import FILE YYYY-MM-DD FROM TO [verbose] | Usage: import merge DETECTOR "
    "[CORRECTION 0-3] | Usage: import save DETECTOR OUTPUT [CORRECTION 0-3]";

}  // namespace

CConsoleImportCommands::CConsoleImportCommands(CTarvexCore& core, CConsoleHost& host,
                                               CConsoleWaitRule& waiting)
    : m_core(core), m_host(host), m_waiting(waiting) {}

void CConsoleImportCommands::Log(const std::string& line) { m_host.PrintLine("[Import] ", line); }

// The pace is restarted and Due is called once with its answer dropped, right after the title
// line; later Steps print only when Due says true.
void CConsoleImportCommands::Begin(const std::string& title, const std::string& text) {
    m_host.PrintLine("[Progress] ", title + ": " + text);
    m_pace = CProgressPace();
    m_pace.Due();
}

// Returns true whether or not the text was printed; texts the pace skips are dropped, not kept for
// later.
bool CConsoleImportCommands::Step(const std::string& text) {
    if (m_pace.Due()) m_host.PrintLine("[Progress] ", text);
    return true;
}

void CConsoleImportCommands::SearchLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) Log(line);
}

// The count is printed before End, so the output of any line that waited comes after it.
void CConsoleImportCommands::SearchEnded() {
    m_host.PrintLine("[Import] ", m_core.Import().CountLabel());
    m_waiting.End();
}

bool CConsoleImportCommands::Search(const CConsoleLine& line) {
    const CWords& words = line.Words();
    // A sixth word other than `verbose`, such as `loud`, returns false, so the caller answers with
    // the combined usage.
    if (words.size() == 6 && words[5] != "verbose") return false;
    CImportRequest request;
    // A bad day is refused with the search's own usage, and true is returned so that no second
    // usage follows.
    if (!CMacshaImport::ParseDay(words[2], request.day)) {
        m_host.Refuse(kSearchUsage);
        return true;
    }
    request.file = words[1];
    request.from = words[3];
    request.to = words[4];
    request.verbose = words.size() == 6;
    CMacshaImport& import = m_core.Import();
    CImportOptions options;
    CMacshaImport::EField failed;
    // The wait begins only when both Prepare and StartSearch succeed; otherwise the next lines run
    // at once.
    if (import.Prepare(request, *this, options, failed) && import.StartSearch(options, *this))
        m_waiting.Begin("the import");
    return true;
}

// The correction word at `index`, or the one the search selected; false,
// with the form's usage said, for any other word.
bool CConsoleImportCommands::Correction(const CWords& words, size_t index, const char* usage,
                                        int& correction) {
    // With no word at `index`, the search's race day is kept: `import merge 3` uses it, while
    // `import merge 3 2` gives 2.
    correction = m_core.Import().RaceDay();
    if (words.size() <= index) return true;
    const std::string& word = words[index];
    // Only a single digit from 0 to one below CDayStamps::kDays passes; `12` or `x` is refused.
    if (word.size() != 1 || word[0] < '0' || word[0] >= '0' + CDayStamps::kDays) {
        m_host.Refuse(usage);
        return false;
    }
    correction = word[0] - '0';
    return true;
}

bool CConsoleImportCommands::HaveDetections() {
    if (m_core.Import().Count() > 0) return true;
    m_host.Refuse("No detections to import: search a box file first (import FILE DATE FROM TO)");
    return false;
}

bool CConsoleImportCommands::Merge(const CConsoleLine& line) {
    const CWords& words = line.Words();
    int correction = 0;
    // The correction word is checked before the detections, so a bad word is reported even when
    // nothing was found.
    if (!Correction(words, 3, kMergeUsage, correction) || !HaveDetections()) return true;
    CMacshaImport& import = m_core.Import();
    // Refused when nothing is left to import (the console answers Yes).
    if (!import.ConfirmMerge()) return true;
    // The callback ignores its flag: any end, success or not, releases the waiting lines.
    if (import.Merge(words[2], correction, *this, [this](bool) { m_waiting.End(); }))
        m_waiting.Begin("the import");
    return true;
}

bool CConsoleImportCommands::Save(const CConsoleLine& line) {
    const CWords& words = line.Words();
    int correction = 0;
    if (!Correction(words, 4, kSaveUsage, correction) || !HaveDetections()) return true;
    CMacshaImport& import = m_core.Import();
    std::string path;
    bool replace = false;
    // ConfirmSave turns OUTPUT into the path and the replace flag; when it returns false, nothing
    // is started.
    if (!import.ConfirmSave(words[3], path, replace)) return true;
    if (import.Save(words[2], path, replace, correction, *this, [this](bool) { m_waiting.End(); }))
        m_waiting.Begin("the import");
    return true;
}

namespace {

// The search row has no sub-verb, so it takes every `import` line that `merge` or `save` does not
// pick.
constexpr CConsoleCommand kRows[] = {
    {.synopsis = "import FILE DATE FROM TO [verbose]",
     .meaning = "read the detections of a box file in a time range",
     .usage = kImportUsage,
     .minWords = 5,
     .maxWords = 6,
     .run = [](CConsoleCommands& console,
               const CConsoleLine& line) { return console.Import().Search(line); }},
    {.synopsis = "import merge DETECTOR [CORRECTION]",
     .meaning = "record the detections that import found",
     .usage = kImportUsage,
     .subverb = "merge",
     .minWords = 3,
     .maxWords = 4,
     .run = [](CConsoleCommands& console,
               const CConsoleLine& line) { return console.Import().Merge(line); }},
    {.synopsis = "import save DETECTOR OUTPUT [CORRECTION]",
     .meaning = "save the detections that import found to a file",
     .usage = kImportUsage,
     .subverb = "save",
     .minWords = 4,
     .maxWords = 5,
     .run = [](CConsoleCommands& console,
               const CConsoleLine& line) { return console.Import().Save(line); }},
};

}  // namespace

std::span<const CConsoleCommand> CConsoleImportCommands::Rows() { return kRows; }

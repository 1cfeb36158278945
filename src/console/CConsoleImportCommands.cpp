#include "console/CConsoleImportCommands.h"

#include "application/CTarvexCore.h"
#include "base/CDayStamps.h"
#include "base/CProgressPace.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleHost.h"
#include "console/ConsoleLine.h"

namespace {

using CWords = std::vector<std::string>;

constexpr const char* kSearchUsage = "Usage: import FILE YYYY-MM-DD FROM TO [verbose]";
constexpr const char* kMergeUsage = "Usage: import merge DETECTOR [CORRECTION 0-3]";
constexpr const char* kSaveUsage = "Usage: import save DETECTOR OUTPUT [CORRECTION 0-3]";
// Words that fit none of the three forms are answered with all three.
constexpr const char* kImportUsage =
    "Usage: import FILE YYYY-MM-DD FROM TO [verbose] | Usage: import merge DETECTOR "
    "[CORRECTION 0-3] | Usage: import save DETECTOR OUTPUT [CORRECTION 0-3]";

// The dialog's log and progress window as event lines, the progress at most
// about once a second.
class CConsoleImportSink final : public CImportSink {
public:
    explicit CConsoleImportSink(CConsoleHost& host) : m_host(host) {}

    void Log(const std::string& line) override { m_host.PrintLine("[Import] ", line); }
    void Begin(const std::string& title, const std::string& text) override {
        m_host.PrintLine("[Progress] ", title + ": " + text);
        m_pace.Due();
    }
    bool Step(const std::string& text) override {
        if (m_pace.Due()) m_host.PrintLine("[Progress] ", text);
        return true;
    }
    void End() override {}

private:
    CConsoleHost& m_host;
    CProgressPace m_pace;
};

bool Search(CConsoleCommands& console, const CConsoleLine& line) {
    const CWords& words = line.Words();
    if (words.size() == 6 && words[5] != "verbose") return false;
    CImportRequest request;
    if (!CMacshaImport::ParseDay(words[2], request.day)) {
        console.Host().Refuse(kSearchUsage);
        return true;
    }
    request.file = words[1];
    request.from = words[3];
    request.to = words[4];
    request.verbose = words.size() == 6;
    CMacshaImport& import = console.Core().Import();
    CConsoleImportSink sink(console.Host());
    CImportOptions options;
    CMacshaImport::EField failed;
    if (!import.Prepare(request, sink, options, failed)) return true;
    import.Searched(CMacshaImport::Search(options, sink));
    console.Host().PrintLine("[Import] ", import.CountLabel());
    return true;
}

// The correction word at `index`, or the one the search selected; false,
// with the form's usage said, for any other word.
bool Correction(CConsoleCommands& console, const CWords& words, size_t index, const char* usage,
                int& correction) {
    correction = console.Core().Import().RaceDay();
    if (words.size() <= index) return true;
    const std::string& word = words[index];
    if (word.size() != 1 || word[0] < '0' || word[0] >= '0' + CDayStamps::kDays) {
        console.Host().Refuse(usage);
        return false;
    }
    correction = word[0] - '0';
    return true;
}

bool HaveDetections(CConsoleCommands& console) {
    if (console.Core().Import().Count() > 0) return true;
    console.Host().Refuse(
        "No detections to import: search a box file first (import FILE DATE FROM TO)");
    return false;
}

bool Merge(CConsoleCommands& console, const CConsoleLine& line) {
    const CWords& words = line.Words();
    int correction = 0;
    if (!Correction(console, words, 3, kMergeUsage, correction) || !HaveDetections(console))
        return true;
    CMacshaImport& import = console.Core().Import();
    // Refused when nothing is left to import (the console answers Yes).
    if (!import.ConfirmMerge()) return true;
    CConsoleImportSink progress(console.Host());
    import.Merge(words[2], correction, progress);
    return true;
}

bool Save(CConsoleCommands& console, const CConsoleLine& line) {
    const CWords& words = line.Words();
    int correction = 0;
    if (!Correction(console, words, 4, kSaveUsage, correction) || !HaveDetections(console))
        return true;
    CMacshaImport& import = console.Core().Import();
    std::string path;
    bool replace = false;
    if (!import.ConfirmSave(words[3], path, replace)) return true;
    CConsoleImportSink progress(console.Host());
    import.Save(words[2], path, replace, correction, progress);
    return true;
}

constexpr CConsoleCommand kRows[] = {
    {.synopsis = "import FILE DATE FROM TO [verbose]",
     .meaning = "read the detections of a box file in a time range",
     .usage = kImportUsage,
     .minWords = 5,
     .maxWords = 6,
     .run = Search},
    {.synopsis = "import merge DETECTOR [CORRECTION]",
     .meaning = "record the detections that import found",
     .usage = kImportUsage,
     .subverb = "merge",
     .minWords = 3,
     .maxWords = 4,
     .run = Merge},
    {.synopsis = "import save DETECTOR OUTPUT [CORRECTION]",
     .meaning = "save the detections that import found to a file",
     .usage = kImportUsage,
     .subverb = "save",
     .minWords = 4,
     .maxWords = 5,
     .run = Save},
};

}  // namespace

std::span<const CConsoleCommand> CConsoleImportCommands::Rows() { return kRows; }

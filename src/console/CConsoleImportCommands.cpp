#include "console/CConsoleImportCommands.h"

#include "application/CTarvexCore.h"
#include "base/CDayStamps.h"
#include "base/CProgressPace.h"
#include "console/ConsoleHost.h"

namespace {

constexpr const char* kSearchUsage = "Usage: import FILE YYYY-MM-DD FROM TO [verbose]";
constexpr const char* kMergeUsage = "Usage: import merge DETECTOR [CORRECTION 0-3]";
constexpr const char* kSaveUsage = "Usage: import save DETECTOR OUTPUT [CORRECTION 0-3]";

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

}  // namespace

void CConsoleImportCommands::Refuse(const std::string& text) { m_host.PrintLine("[Error] ", text); }

void CConsoleImportCommands::Execute(const std::vector<std::string>& words) {
    const std::string action = words.size() > 1 ? words[1] : "";
    if (action == "merge" && words.size() >= 3 && words.size() <= 4)
        Merge(words);
    else if (action == "save" && words.size() >= 4 && words.size() <= 5)
        Save(words);
    else if (words.size() == 5 || (words.size() == 6 && words[5] == "verbose"))
        Search(words);
    else
        Refuse(std::string(kSearchUsage) + " | " + kMergeUsage + " | " + kSaveUsage);
}

void CConsoleImportCommands::Search(const std::vector<std::string>& words) {
    CImportRequest request;
    if (!CMacshaImport::ParseDay(words[2], request.day)) {
        Refuse(kSearchUsage);
        return;
    }
    request.file = words[1];
    request.from = words[3];
    request.to = words[4];
    request.verbose = words.size() == 6;
    CMacshaImport& import = m_core.Import();
    CConsoleImportSink sink(m_host);
    CImportOptions options;
    CMacshaImport::EField failed;
    if (!import.Prepare(request, sink, options, failed)) return;
    import.Searched(CMacshaImport::Search(options, sink));
    m_host.PrintLine("[Import] ", import.CountLabel());
}

bool CConsoleImportCommands::Correction(const std::vector<std::string>& words, size_t index,
                                        int& correction) const {
    correction = m_core.Import().RaceDay();
    if (words.size() <= index) return true;
    const std::string& word = words[index];
    if (word.size() != 1 || word[0] < '0' || word[0] >= '0' + CDayStamps::kDays) return false;
    correction = word[0] - '0';
    return true;
}

bool CConsoleImportCommands::HaveDetections() {
    if (m_core.Import().Count() > 0) return true;
    Refuse("No detections to import: search a box file first (import FILE DATE FROM TO)");
    return false;
}

void CConsoleImportCommands::Merge(const std::vector<std::string>& words) {
    int correction = 0;
    if (!Correction(words, 3, correction)) {
        Refuse(kMergeUsage);
        return;
    }
    if (!HaveDetections()) return;
    CMacshaImport& import = m_core.Import();
    // Refused when nothing is left to import (the console answers Yes).
    if (!import.ConfirmMerge()) return;
    CConsoleImportSink progress(m_host);
    import.Merge(words[2], correction, progress);
}

void CConsoleImportCommands::Save(const std::vector<std::string>& words) {
    int correction = 0;
    if (!Correction(words, 4, correction)) {
        Refuse(kSaveUsage);
        return;
    }
    if (!HaveDetections()) return;
    CMacshaImport& import = m_core.Import();
    std::string path;
    bool replace = false;
    if (!import.ConfirmSave(words[3], path, replace)) return;
    CConsoleImportSink progress(m_host);
    import.Save(words[2], path, replace, correction, progress);
}

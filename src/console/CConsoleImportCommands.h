#pragma once

#include "application/CMacshaImport.h"
#include "base/CProgressPace.h"
#include "console/ConsoleCommandTable.h"

#include <span>
#include <string>
#include <vector>

class CConsoleHost;
class CConsoleLine;
class CConsoleWaitRule;
class CTarvexCore;

// The console's `import` commands: the import dialog's search, merge and
// save, with the dialog's log as `[Import] ` lines and its progress window as
// `[Progress] ` lines, the progress at most about once a second. The search
// runs off the window thread and the merge and save in posted steps, as in
// the window; meanwhile lines wait as `waiting` says. Window thread only.
class CConsoleImportCommands final : public CImportSink, public CImportSearchView {
public:
    CConsoleImportCommands(CTarvexCore& core, CConsoleHost& host, CConsoleWaitRule& waiting);

    static std::span<const CConsoleCommand> Rows();

    // The three forms; false for words that fit none.
    bool Search(const CConsoleLine& line);
    bool Merge(const CConsoleLine& line);
    bool Save(const CConsoleLine& line);

    void Log(const std::string& line) override;
    void Begin(const std::string& title, const std::string& text) override;
    bool Step(const std::string& text) override;
    void End() override {}

    void SearchLines(const std::vector<std::string>& lines) override;
    void SearchBegan(const std::string& title, const std::string& text) override {
        Begin(title, text);
    }
    void SearchProgress(const std::string& text) override { Step(text); }
    void SearchEnded() override;

private:
    using CWords = std::vector<std::string>;

    bool Correction(const CWords& words, size_t index, const char* usage, int& correction);
    bool HaveDetections();

    CTarvexCore& m_core;
    CConsoleHost& m_host;
    CConsoleWaitRule& m_waiting;
    CProgressPace m_pace;
};

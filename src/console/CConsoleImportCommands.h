#pragma once

#include <string>
#include <vector>

class CConsoleHost;
class CTarvexCore;

// The console's `import` commands: the import dialog's search, merge and
// save, with the dialog's log as `[Import] ` lines and its progress window as
// `[Progress] ` lines. Window thread only.
class CConsoleImportCommands final {
public:
    CConsoleImportCommands(CTarvexCore& core, CConsoleHost& host) : m_core(core), m_host(host) {}

    // `words` begins with "import".
    void Execute(const std::vector<std::string>& words);

private:
    void Search(const std::vector<std::string>& words);
    void Merge(const std::vector<std::string>& words);
    void Save(const std::vector<std::string>& words);
    // The correction word at `index`, or the one the search selected.
    bool Correction(const std::vector<std::string>& words, size_t index, int& correction) const;
    bool HaveDetections();
    void Refuse(const std::string& text);

    CTarvexCore& m_core;
    CConsoleHost& m_host;
};

#include "console/CConsoleLinesCommands.h"

#include "application/CExportForm.h"
#include "application/CTarvexCore.h"
#include "base/CHost.h"
#include "base/CProfile.h"
#include "console/ConsoleHost.h"

#include <algorithm>

namespace {

constexpr const char* kLinesUsage =
    "Usage: lines [GAP] | lines export | lines handicap DET TIME | lines handicap DET reset";

void PrintRows(CConsoleHost& host, const CExportForm& form) {
    for (int row = 0; row < form.RowCount(); ++row) {
        std::string text;
        for (const std::string& column : form.RowTexts(row))
            text += (text.empty() ? "" : "\t") + column;
        host.PrintLine("[Lines] ", text);
    }
    host.PrintLine("[Lines] ", form.DataLabel());
}

// The rest of `line` after its first `count` words, blanks before it dropped.
std::string AfterWords(const std::string& line, int count) {
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return {};
    }
    const size_t start = line.find_first_not_of(" \t", at);
    return start == std::string::npos ? std::string() : line.substr(start);
}

}  // namespace

void CConsoleLinesCommands::Execute(const std::string& line,
                                    const std::vector<std::string>& words) {
    if (words[0] == "lines")
        Lines(words);
    else if (words[0] == "set")
        Set(line, words);
    else
        Get(words);
}

void CConsoleLinesCommands::Lines(const std::vector<std::string>& words) {
    const bool exportNow = words.size() == 2 && words[1] == "export";
    const bool handicap = words.size() == 4 && words[1] == "handicap";
    if (words.size() > 2 && !handicap) {
        m_host.PrintLine("[Error] ", kLinesUsage);
        return;
    }
    CExportForm form(m_core.Export());
    form.Open();
    if (words.size() == 2 && !exportNow) form.fields.gap = words[1];
    if (!form.Filter()) return;
    if (exportNow) {
        // The window's button stays disabled with no row; a script is told.
        if (form.RowCount() == 0)
            m_host.PrintLine("[Error] ", "Nothing to export: no detection recorded");
        else
            m_startedExport = form.ExportNow(m_exportEnded);
        return;
    }
    if (!handicap) {
        PrintRows(m_host, form);
        return;
    }
    const int row = form.FindRow(words[2]);
    if (row < 0) {
        m_host.PrintLine("[Error] ", "No detector line " + words[2]);
        return;
    }
    if (words[3] == "reset") {
        if (!form.ResetHandicap(row)) return;
    } else {
        CHandicapAdjustment adjustment = form.Adjustment(row);
        if (!adjustment.Apply(words[3])) {
            m_core.Export().Host().ShowMessage(CHandicapAdjustment::kInvalidTime,
                                               CHost::EIcon::Exclamation);
            return;
        }
        form.SetHandicap(row, adjustment.handicap);
    }
    PrintRows(m_host, form);
}

void CConsoleLinesCommands::Set(const std::string& line, const std::vector<std::string>& words) {
    if (words.size() < 3) {
        m_host.PrintLine("[Error] ", "Usage: set SECTION KEY VALUE");
        return;
    }
    const std::string value = AfterWords(line, 3);
    const std::string name = words[1] + " " + words[2];
    // Stored as it is, such a byte would come back as something else (a line
    // break as a blank) or make the whole file unreadable (NUL).
    const auto control = std::find_if(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
    if (control != value.end()) {
        m_host.PrintLine("[Error] ", "Cannot store " + name +
                                         ": a value cannot hold a control character but the tab");
        return;
    }
    if (value.size() > CProfile::kMaxTextLength) {
        m_host.PrintLine("[Error] ", "Cannot store " + name + ": the value has " +
                                         std::to_string(value.size()) + " bytes, at most " +
                                         std::to_string(CProfile::kMaxTextLength));
        return;
    }
    if (!CProfile::WriteText(words[1], words[2], value)) {
        m_host.PrintLine("[Error] ", "Cannot store " + name);
        return;
    }
    // What a read gives, which is what `get` prints: enclosing quotes, for
    // one, do not survive the file's format.
    m_host.PrintLine("[Set] ", name + "=" + CProfile::ReadText(words[1], words[2], ""));
}

void CConsoleLinesCommands::Get(const std::vector<std::string>& words) {
    if (words.size() != 3) {
        m_host.PrintLine("[Error] ", "Usage: get SECTION KEY");
        return;
    }
    // A key is absent only when neither of two different defaults is
    // overridden.
    const std::string first = CProfile::ReadText(words[1], words[2], "\x01");
    const std::string second = CProfile::ReadText(words[1], words[2], "\x02");
    if (first == "\x01" && second == "\x02")
        m_host.PrintLine("[Get] ", words[1] + " " + words[2]);
    else
        m_host.PrintLine("[Get] ", words[1] + " " + words[2] + "=" + first);
}

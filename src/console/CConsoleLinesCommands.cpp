/*
 * Runs the console's `lines` forms on the export dialog's form. Each line builds a fresh form over
 * the core's export, opens it and presses Filter as the window would, then prints the rows,
 * exports, or changes a handicap. Only `lines export` goes on after its line returns; it holds the
 * wait rule until the export's callback ends it.
 */
#include "console/CConsoleLinesCommands.h"

#include "application/CExportForm.h"
#include "application/CTarvexCore.h"
#include "base/CHost.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleHost.h"
#include "console/ConsoleLine.h"

namespace {

constexpr const char* kLinesUsage =
    "Usage: lines [GAP] | lines export | lines handicap DET TIME | lines handicap DET reset";

// One `[Lines]` line per row, with a tab placed before each column once the text holds something:
// columns `12` and `A` give `12\tA`. The data label comes last.
void PrintRows(CConsoleHost& host, const CExportForm& form) {
    for (int row = 0; row < form.RowCount(); ++row) {
        std::string text;
        for (const std::string& column : form.RowTexts(row))
            text += (text.empty() ? "" : "\t") + column;
        host.PrintLine("[Lines] ", text);
    }
    host.PrintLine("[Lines] ", form.DataLabel());
}

// The dialog opened and "Filtrer" pressed with the gap typed, or the stored
// one; false when the dialog refused it, its message saying why.
bool OpenAndFilter(CExportForm& form, const std::string* gap = nullptr) {
    // Open comes first, so the typed gap replaces what Open put in the field.
    form.Open();
    if (gap) form.fields.gap = *gap;
    return form.Filter();
}

bool Filter(CConsoleCommands& console, const CConsoleLine& line) {
    CExportForm form(console.Core().Export());
    const std::vector<std::string>& words = line.Words();
    if (OpenAndFilter(form, words.size() == 2 ? &words[1] : nullptr))
        PrintRows(console.Host(), form);
    return true;
}

bool ExportNow(CConsoleCommands& console, const CConsoleLine&) {
    CExportForm form(console.Core().Export());
    if (!OpenAndFilter(form)) return true;
    // The window's button stays disabled with no row; a script is told.
    if (form.RowCount() == 0)
        console.Host().Refuse("Nothing to export: no detection recorded");
    else if (form.ExportNow([&console] { console.Waiting().End(); }))
        console.Waiting().Begin("the export");
    return true;
}

bool Handicap(CConsoleCommands& console, const CConsoleLine& line) {
    const std::vector<std::string>& words = line.Words();
    CExportForm form(console.Core().Export());
    if (!OpenAndFilter(form)) return true;
    // A negative row means the form has no line for DET.
    const int row = form.FindRow(words[2]);
    if (row < 0) {
        console.Host().Refuse("No detector line " + words[2]);
        return true;
    }
    if (words[3] == "reset") {
        // When ResetHandicap returns false, no rows are printed.
        if (!form.ResetHandicap(row)) return true;
    } else {
        CHandicapAdjustment adjustment = form.Adjustment(row);
        // A time that Apply rejects is answered with the dialog's own message box, not with a
        // console refusal.
        if (!adjustment.Apply(words[3])) {
            console.Core().Export().Host().ShowMessage(CHandicapAdjustment::kInvalidTime,
                                                       CHost::EIcon::Exclamation);
            return true;
        }
        form.SetHandicap(row, adjustment.handicap);
    }
    // The rows are printed again, so the new handicap shows.
    PrintRows(console.Host(), form);
    return true;
}

constexpr CConsoleCommand kRows[] = {
    {.synopsis = "lines [GAP]",
     .meaning = "the detection lines per detector, repeats within GAP left out",
     .usage = kLinesUsage,
     .minWords = 1,
     .maxWords = 2,
     .run = Filter},
    {.synopsis = "lines export",
     .meaning = "export the detection lines now, with the stored settings",
     .usage = kLinesUsage,
     .subverb = "export",
     .minWords = 2,
     .maxWords = 2,
     .run = ExportNow},
    {.synopsis = "lines handicap DET TIME|reset",
     .meaning = "set detector DET's handicap from a passage time, or reset it",
     .usage = kLinesUsage,
     .subverb = "handicap",
     .minWords = 4,
     .maxWords = 4,
     .run = Handicap},
};

}  // namespace

std::span<const CConsoleCommand> CConsoleLinesCommands::Rows() { return kRows; }

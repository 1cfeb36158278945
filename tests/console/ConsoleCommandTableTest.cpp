// The console's command table drives `help`, the dispatch and the answer to
// bad arguments: every row is held to all three, in the running program too.
#include "console/ConsoleCommandTable.h"
#include "console/ConsoleLine.h"
#include "support/CChildProcess.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

namespace {

// Each row of the table, in help's order, with a line of bad arguments that
// the row must take: a row that no line reaches, or that a neighbour's
// sub-verb shadows, fails here.
struct CRowCase {
    // Must equal the synopsis of the table row at the same position.
    std::string_view synopsis;
    // Must be dispatched to this row, yet with arguments the row refuses, so that its usage line
    // is printed.
    std::string badLine;
};

// Listed in the table's own order. Rows sharing a first word, such as "lines [GAP]", "lines
// export" and "lines handicap", each get a line that must reach that exact row rather than a
// neighbour's.
const CRowCase kRowCases[] = {
    {"connect", "connect now"},
    {"disconnect", "disconnect now"},
    {"box N connect|disconnect", "box 1 connect now"},
    {"box N START|STOP|GETTIME|SETTIME|PUSHTAGS;true|PUSHTAGS;false|SETBOUNCE;SECONDS",
     "box 0 START"},
    {"sync", "sync now"},
    {"clocks", "clocks now"},
    {"link on|off", "link maybe"},
    {"export", "export now"},
    {"forget", "forget now"},
    {"insert BIB TIME DETECTOR [CORRECTION]", "insert 12 10:00:00 31 4"},
    {"reload", "reload now"},
    {"loglevel N", "loglevel 30"},
    {"logdetections on|off", "logdetections maybe"},
    {"scroll on|off", "scroll"},
    {"clear log|detections|summary", "clear all"},
    {"status", "status now"},
    {"set SECTION KEY VALUE", "set Section"},
    {"get SECTION KEY", "get Section Key Value"},
    {"lines [GAP]", "lines 00:00:30 more"},
    {"lines export", "lines export now"},
    {"lines handicap DET TIME|reset", "lines handicap 31"},
    {"ftp list", "ftp list all"},
    {"ftp add LABEL SITE USER PASSWORD [DIRECTORY]", "ftp add Club site user"},
    {"ftp remove LABEL", "ftp remove"},
    {"ftp files LABEL", "ftp files"},
    {"ftp download LABEL FILE [FOLDER]", "ftp download Club"},
    {"import FILE DATE FROM TO [verbose]", "import box.csv 2026-12-13 08:00:00 09:00:00 loud"},
    {"import merge DETECTOR [CORRECTION]", "import merge"},
    {"import save DETECTOR OUTPUT [CORRECTION]", "import save 31"},
    {"page", "page 2"},
    {"help", "help me"},
    {"quit", "quit now"},
};

// For every row, checks the synopsis, a non-empty meaning, a usage line starting "Usage: " and a
// run function. The row found for the bad line is compared by address, so it must be that exact
// entry. An unknown verb and an empty word list both find nothing.
TEST(ConsoleCommandTableTest, EveryRowIsReachedByItsOwnWords) {
    const auto table = ConsoleCommandTable();
    ASSERT_EQ(table.size(), std::size(kRowCases));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(kRowCases[i].badLine);
        EXPECT_EQ(table[i].synopsis, kRowCases[i].synopsis);
        EXPECT_FALSE(table[i].meaning.empty());
        EXPECT_TRUE(table[i].usage.starts_with("Usage: "));
        EXPECT_NE(table[i].run, nullptr);
        EXPECT_EQ(FindConsoleCommand(CConsoleLine(kRowCases[i].badLine).Words()), &table[i]);
    }
    EXPECT_EQ(FindConsoleCommand(CConsoleLine("frobnicate now").Words()), nullptr);
    EXPECT_EQ(FindConsoleCommand({}), nullptr);
}

// help must print one "[Help] synopsis<TAB>meaning" line per row, in table order. Then each bad
// line must give exactly its row's usage as an [Error], in order, with no extra errors in between.
TEST(ConsoleCommandTableTest, HelpPrintsTheTableAndBadArgumentsGetTheirRowsUsage) {
    CTempDir dir;
    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    std::string input = "help\n";
    for (const CRowCase& row : kRowCases) input += row.badLine + "\n";
    tarvex.Write(input + "quit\n");
    ASSERT_EQ(tarvex.Wait(), 0);

    std::vector<std::string> help;
    std::vector<std::string> errors;
    for (const std::string& line : tarvex.Lines()) {
        if (line.starts_with("[Help] ")) help.push_back(line);
        if (line.starts_with("[Error] ")) errors.push_back(line);
    }
    std::vector<std::string> expectedHelp;
    std::vector<std::string> expectedErrors;
    for (const CConsoleCommand& row : ConsoleCommandTable()) {
        expectedHelp.push_back("[Help] " + std::string(row.synopsis) + "\t" +
                               std::string(row.meaning));
        expectedErrors.push_back("[Error] " + std::string(row.usage));
    }
    EXPECT_EQ(help, expectedHelp);
    EXPECT_EQ(errors, expectedErrors);
}

// The one word splitter of every command: `ftp add` and `import` names in
// quotes, and `set`'s VALUE as the rest of the line, blanks and quotes kept.
TEST(ConsoleCommandTableTest, LinesAreSplitIntoWordsAndRestsAsTyped) {
    // Each case gives the expected words, the text from the fourth word onward as typed, and the
    // line with its outer blanks removed.
    struct Case {
        std::string line;
        std::vector<std::string> words;
        std::string restFromFourth;
        std::string trimmed;
    };
    // Inner tabs and double blanks are kept in the rest but dropped from words. Quotes are
    // stripped from words yet kept in the rest. "" is an empty word. An unclosed quote runs to the
    // end of the line. A blank-only line has no words and an empty rest.
    const Case cases[] = {
        {"  set A  K  x\ty  z \t",
         {"set", "A", "K", "x", "y", "z"},
         "x\ty  z",
         "set A  K  x\ty  z"},
        {"set A K \"q\"", {"set", "A", "K", "q"}, "\"q\"", "set A K \"q\""},
        {"set A K", {"set", "A", "K"}, "", "set A K"},
        {"ftp add \"My club\" h \"\" pw",
         {"ftp", "add", "My club", "h", "", "pw"},
         "h \"\" pw",
         "ftp add \"My club\" h \"\" pw"},
        {"import \"a b", {"import", "a b"}, "", "import \"a b"},
        {"\"\"", {""}, "", "\"\""},
        {" \t ", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CConsoleLine line(c.line);
        EXPECT_EQ(line.Words(), c.words);
        EXPECT_EQ(line.Rest(3), c.restFromFourth);
        EXPECT_EQ(line.Trimmed(), c.trimmed);
    }
}

}  // namespace

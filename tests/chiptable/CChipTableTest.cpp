/*
 * Exercises CChipTable through files written into a temporary folder. It covers loading a table
 * file, looking up a bib from a chip code and a chip code from a bib, emptying the table, and
 * searching four candidate places for the table file. The fixture keeps one table across the steps
 * of a test. That lets the failure cases check that a refused load leaves the earlier table in
 * place, and lets successive loads show that a new table replaces the old one.
 */
#include "chiptable/CChipTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/CTempDir.h"

namespace {

class CChipTableTest : public ::testing::Test {
protected:
    // Returns the full path, so a test can pass it to the load and also build the expected reason
    // text from it.
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = m_dir.File(name);
        WriteWholeFile(path, bytes);
        return path;
    }

    // Loads a small table that the failure cases must leave in place.
    void LoadPrevious() {
        std::string reason;
        ASSERT_TRUE(
            m_table.LoadChipTableFile(Write("previous.dtb", "OLD1 1\r\nOLD2 2\r\n"), reason));
        ASSERT_EQ(m_table.ChipTableCount(), 2);
    }

    // Checks both the count and a lookup of the second entry, so any other two-entry table still
    // fails.
    void ExpectPreviousTable() {
        EXPECT_EQ(m_table.ChipTableCount(), 2);
        int bib = 0;
        EXPECT_TRUE(m_table.LookupBib("OLD2", bib));
        EXPECT_EQ(bib, 2);
    }

    // Maps a failed lookup to -1, whatever LookupBib left in the bib.
    int Bib(const std::string& chip) {
        int bib = -99;
        return m_table.LookupBib(chip, bib) ? bib : -1;
    }

    CTempDir m_dir;
    CChipTable m_table;
};

// Seven lines give five entries. "no bib here" has no numeric field, the blank line has no fields,
// and the last line needs no line end. "0001234 15" is all numeric, so the first field, 1234, is
// the bib and "15" is the chip; that is why looking up "0001234" fails.
TEST_F(CChipTableTest, LoadsLinesOfEveryLayoutWithCrLfAndLf) {
    std::string reason;
    ASSERT_TRUE(m_table.LoadChipTableFile(Write("ChipTable.dtb",
                                                "12 ABC123\r\n"
                                                "ABC124 13\n"
                                                "0001234 15\r\n"
                                                "\"ABC\";\"7\"\r\n"
                                                "no bib here\r\n"
                                                "\r\n"
                                                "LAST 99"),
                                          reason));
    EXPECT_EQ(m_table.ChipTableCount(), 5);
    EXPECT_EQ(Bib("ABC123"), 12);
    EXPECT_EQ(Bib("ABC124"), 13);
    EXPECT_EQ(Bib("15"), 1234);
    EXPECT_EQ(Bib("0001234"), -1);
    EXPECT_EQ(Bib("\"ABC\""), 7);
    EXPECT_EQ(Bib("LAST"), 99);
}

TEST_F(CChipTableTest, LookupBibIgnoresAsciiCaseAndFirstEntryWins) {
    std::string reason;
    ASSERT_TRUE(m_table.LoadChipTableFile(
        Write("t.dtb",
              "ABC123 1\r\nabc123 2\r\nE2801160600002074a3c1b55 3\r\n\xC3\x89T 4\r\n"
              "\xC3\x89T\xC3\x89T\xC3\x89 5\r\n@[`{@[`{ 6\r\nazAZazAZ 7\r\n"),
        reason));
    // Both spellings of ABC123 are stored, but a lookup returns the first, so the second entry's
    // bib 2 is never found.
    EXPECT_EQ(m_table.ChipTableCount(), 7);  // duplicates are kept
    EXPECT_EQ(Bib("abc123"), 1);
    EXPECT_EQ(Bib("AbC123"), 1);
    EXPECT_EQ(Bib("E2801160600002074A3C1B55"), 3);
    // Case folding works in both directions: a query of the opposite mixed case still matches a
    // mixed-case entry.
    EXPECT_EQ(Bib("AZazAZaz"), 7);
    // Only ASCII letters fold: a UTF-8 É is not é, and a byte whose low seven
    // bits spell a capital is not a capital. Codes of whole 8-byte words are
    // folded apart from short ones, so both kinds are tried.
    EXPECT_EQ(Bib("\xC3\x89T"), 4);
    EXPECT_EQ(Bib("\xC3\x89t"), 4);
    EXPECT_EQ(Bib("\xC3\xA9t"), -1);
    EXPECT_EQ(Bib("\xC3\x89t\xC3\x89t\xC3\x89"), 5);
    EXPECT_EQ(Bib("\xE3\x89T\xE3\x89T\xE3\x89"), -1);
    // The neighbours of the capitals, '@' and '[', are no capitals.
    EXPECT_EQ(Bib("@[`{@[`{"), 6);
    // A backtick and a brace next to the lowercase letters must not fold onto the '@' and '[' of
    // the stored code.
    EXPECT_EQ(Bib("`[`{`[`{"), -1);
    EXPECT_EQ(Bib("@{`{@{`{"), -1);
    // A prefix or an extension of a code is another code.
    EXPECT_EQ(Bib("ABC12"), -1);
    EXPECT_EQ(Bib("ABC1234"), -1);

    // On a miss in a loaded table the bib is set to -1. The empty-table test below shows that with
    // no table it is left untouched.
    int bib = 42;
    EXPECT_FALSE(m_table.LookupBib("XYZ", bib));
    EXPECT_EQ(bib, -1);
}

TEST_F(CChipTableTest, EmptyTableAnswersWithoutTouchingTheBib) {
    int bib = 42;
    EXPECT_EQ(m_table.ChipTableCount(), 0);
    EXPECT_FALSE(m_table.LookupBib("ABC", bib));
    EXPECT_EQ(bib, 42);
    std::string chip = "previous";
    // With no table loaded, LookupChip still succeeds and gives the requested bib as decimal text,
    // without cutting it to 16 bits.
    EXPECT_TRUE(m_table.LookupChip(70000, chip));
    EXPECT_EQ(chip, "70000");
}

TEST_F(CChipTableTest, LookupChipFindsFirstEntryOrGivesTheBibAsked) {
    std::string reason;
    ASSERT_TRUE(m_table.LoadChipTableFile(
        Write("t.dtb", "A1 5\r\nA2 5\r\nBIG 70000\r\nLOW 4464\r\nZERO 0\r\n"), reason));
    std::string chip;
    EXPECT_TRUE(m_table.LookupChip(5, chip));
    EXPECT_EQ(chip, "A1");
    EXPECT_TRUE(m_table.LookupChip(0, chip));
    EXPECT_EQ(chip, "ZERO");
    // 123 has no entry, yet LookupChip returns true with the number as text; -3 keeps its sign.
    EXPECT_TRUE(m_table.LookupChip(123, chip));
    EXPECT_EQ(chip, "123");
    EXPECT_TRUE(m_table.LookupChip(-3, chip));
    EXPECT_EQ(chip, "-3");
    // Bibs are looked up by their low 16 bits: 70000 reaches bib 4464, and the
    // entry with bib 70000 cannot be reached.
    EXPECT_TRUE(m_table.LookupChip(70000, chip));
    EXPECT_EQ(chip, "LOW");
    // 70001 masks to 4465, which has no entry, so the fallback text is made from the unmasked
    // number.
    EXPECT_TRUE(m_table.LookupChip(70001, chip));
    EXPECT_EQ(chip, "70001");  // the bib asked for, not 4465
}

// The same line is read under both layouts. keptable.dtb matches the Fixed name in any case, so
// "0001234" is the chip and 70000 & 0xFFFF = 4464 is the bib. Under General both fields are
// numbers, so 1234 is the bib and "70000" is the chip.
TEST_F(CChipTableTest, FixedLayoutChosenByFileName) {
    std::string reason;
    ASSERT_TRUE(
        m_table.LoadChipTableFile(Write("keptable.dtb", "0001234 70000\r\nABC 12\r\n"), reason));
    EXPECT_EQ(Bib("0001234"), 4464);
    EXPECT_EQ(Bib("ABC"), 12);
    ASSERT_TRUE(m_table.LoadChipTableFile(Write("other.dtb", "0001234 70000\r\n"), reason));
    EXPECT_EQ(Bib("70000"), 1234);
}

TEST_F(CChipTableTest, WholeLinesAreParsedHoweverLong) {
    std::string first = "ABC 12 comment";
    // Pads the first line to exactly 510 characters, so "DEF 13" starts at offset 510 of the same
    // line. The next line opens with 600 spaces that must be skipped as separators before "GHI
    // 14".
    first += std::string(510 - first.size(), ' ');
    // Were the line read in 510-character pieces, "DEF 13" would become an entry.
    std::string reason;
    ASSERT_TRUE(m_table.LoadChipTableFile(
        Write("t.dtb", first + "DEF 13\r\n" + std::string(600, ' ') + "GHI 14\r\n"), reason));
    EXPECT_EQ(m_table.ChipTableCount(), 2);
    EXPECT_EQ(Bib("ABC"), 12);
    EXPECT_EQ(Bib("DEF"), -1);
    EXPECT_EQ(Bib("GHI"), 14);
}

// The leading mark is dropped, and the other line's multi-byte code is stored byte for byte, so
// the same bytes find it.
TEST_F(CChipTableTest, Utf8MarkIsSkippedAndBytesKept) {
    std::string reason;
    ASSERT_TRUE(m_table.LoadChipTableFile(Write("t.dtb",
                                                "\xEF\xBB\xBF"
                                                "ABC 12\r\n\xC3\x89T\xC3\x89 13\r\n"),
                                          reason));
    EXPECT_EQ(m_table.ChipTableCount(), 2);
    EXPECT_EQ(Bib("ABC"), 12);  // not "\xEF\xBB\xBF" "ABC"
    EXPECT_EQ(Bib("\xC3\x89T\xC3\x89"), 13);
}

TEST_F(CChipTableTest, ShortFilesThatAreNotRefused) {
    struct SCase {
        std::string bytes;
        int count;
    };
    // Each case here holds at least three bytes. The refused cases below show files of two bytes
    // or fewer rejected as nearly empty.
    const std::vector<SCase> cases = {
        {"1 A", 1},
        {"\xEF\xBB\xBF", 0},
        {"\xEF\xBB\xBF"
         "1 A",
         1},
        {"no entry\r\n", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE("bytes [" + c.bytes + "]");
        // Reloads the same two old entries each round, so every case must replace them, even with
        // an empty table.
        LoadPrevious();
        std::string reason;
        EXPECT_TRUE(m_table.LoadChipTableFile(Write("t.dtb", c.bytes), reason));
        // A successful load replaces the table, also by an empty one.
        EXPECT_EQ(m_table.ChipTableCount(), c.count);
        EXPECT_EQ(Bib("OLD1"), -1);
    }
}

TEST_F(CChipTableTest, RefusedFileKeepsThePreviousTable) {
    // A folder named like a table file must fail at opening, just as a missing file does.
    std::filesystem::create_directory(m_dir.File("folder.dtb"));
    struct SCase {
        std::string path;
        std::string reason;
    };
    // le and be hold eight bytes each and are refused for their encoding. mark.dtb holds only the
    // first two bytes of le, and for it the nearly-empty reason is given instead, so a file that
    // short never reaches the encoding check. Each reason ends with the path.
    const std::vector<SCase> cases = {
        {Write("le.dtb", std::string("\xFF\xFE"
                                     "A\0 \0"
                                     "1\0",
                                     8)),
         "Error file encoding (UTF16): "},
        {Write("be.dtb", std::string("\xFE\xFF\0A\0 \0"
                                     "1",
                                     8)),
         "Error file encoding (UTF16): "},
        {Write("two.dtb", "1 "), "Error empty file, or nearly empty: "},
        {Write("zero.dtb", ""), "Error empty file, or nearly empty: "},
        {Write("mark.dtb", "\xFF\xFE"), "Error empty file, or nearly empty: "},
        {m_dir.File("missing.dtb"), "Error opening file: "},
        {m_dir.File("folder.dtb"), "Error opening file: "},
    };
    // Loaded once: every refused load in the loop must leave this same table.
    LoadPrevious();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_FALSE(m_table.LoadChipTableFile(c.path, reason));
        EXPECT_EQ(reason, c.reason + c.path);
        ExpectPreviousTable();
    }
}

TEST_F(CChipTableTest, FreeChipTableEmptiesIt) {
    LoadPrevious();
    // After FreeChipTable, lookups behave as for a table never loaded, leaving the bib at 42.
    m_table.FreeChipTable();
    EXPECT_EQ(m_table.ChipTableCount(), 0);
    int bib = 42;
    EXPECT_FALSE(m_table.LookupBib("OLD1", bib));
    EXPECT_EQ(bib, 42);
}

// The four places, in the order they are searched.
class CChipTableSearchTest : public CChipTableTest {
protected:
    void SetUp() override {
        std::filesystem::create_directory(Shared());
        std::filesystem::create_directory(Program());
    }
    std::string Shared() { return m_dir.File("shared"); }
    std::string Program() { return m_dir.File("program"); }

    // Passes MacshaTable.dtb as the second file name. The test below shows the search order:
    // ChipTable.dtb and then this name in the shared folder, then the same two names in the
    // program folder.
    std::string Load(const std::string& shared, const std::string& program) {
        std::string text;
        m_result = m_table.LoadChipTable(shared, program, "MacshaTable.dtb", text);
        return text;
    }

    bool m_result = false;
};

TEST_F(CChipTableSearchTest, FirstExistingCandidateWins) {
    const std::vector<std::string> candidates = {
        Shared() + "/ChipTable.dtb",
        Shared() + "/MacshaTable.dtb",
        Program() + "/ChipTable.dtb",
        Program() + "/MacshaTable.dtb",
    };
    // Candidate i holds i + 1 entries, all with bib i.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::string bytes;
        // Candidate i gets i + 1 entries, so the entry count in the text tells which file was
        // read.
        for (std::size_t n = 0; n <= i; ++n)
            bytes += "C" + std::to_string(i) + "N" + std::to_string(n) + " " + std::to_string(i) +
                     "\r\n";
        WriteWholeFile(candidates[i], bytes);
    }
    // A folder with the file's name is not a table file.
    std::filesystem::create_directory(m_dir.File("shared/IpicoTable.dtb"));

    for (std::size_t i = 0; i < candidates.size(); ++i) {
        SCOPED_TRACE(candidates[i]);
        EXPECT_EQ(Load(Shared(), Program()), "+++ Chip translation table loaded (" +
                                                 std::to_string(i + 1) + " entries). File " +
                                                 candidates[i]);
        EXPECT_TRUE(m_result);
        EXPECT_EQ(Bib("C" + std::to_string(i) + "N0"), static_cast<int>(i));
        // Removing the file that won each round lets the next candidate win in the following
        // round.
        std::filesystem::remove(candidates[i]);
    }

    EXPECT_EQ(Load(Shared(), Program()),
              "### No chip translation table found (file ChipTable.dtb or MacshaTable.dtb)");
    EXPECT_FALSE(m_result);
    // Nothing found: the last table loaded stays.
    EXPECT_EQ(m_table.ChipTableCount(), 4);

    std::string text;
    // The second name comes from the argument, as the text shows. The folder named IpicoTable.dtb
    // in the shared folder is not taken as a table.
    EXPECT_FALSE(m_table.LoadChipTable(Shared(), Program(), "IpicoTable.dtb", text));
    EXPECT_EQ(text, "### No chip translation table found (file ChipTable.dtb or IpicoTable.dtb)");
}

TEST_F(CChipTableSearchTest, FolderWithTrailingSlashOrEmptyText) {
    WriteWholeFile(Program() + "/MacshaTable.dtb", "A 1\r\n");
    // An empty shared-folder text is skipped, and the trailing slash does not produce a doubled
    // separator in the reported path.
    EXPECT_EQ(Load("", Program() + "/"), "+++ Chip translation table loaded (1 entries). File " +
                                             Program() + "/MacshaTable.dtb");
    // With both folder texts empty nothing is found, and the one-entry table stays.
    EXPECT_EQ(Load("", ""),
              "### No chip translation table found (file ChipTable.dtb or MacshaTable.dtb)");
    EXPECT_EQ(m_table.ChipTableCount(), 1);
}

TEST_F(CChipTableSearchTest, BrokenFirstCandidateIsReportedNotSkipped) {
    LoadPrevious();
    WriteWholeFile(Shared() + "/MacshaTable.dtb",
                   "\xFF\xFE"
                   "A\0");
    WriteWholeFile(Program() + "/ChipTable.dtb", "A 1\r\n");
    // The broken shared MacshaTable.dtb is the first candidate that exists. Its failure ends the
    // search, so the valid ChipTable.dtb in the program folder is never read, and the earlier
    // table stays.
    EXPECT_EQ(Load(Shared(), Program()), "### Error loading file");
    EXPECT_FALSE(m_result);
    ExpectPreviousTable();
}

}  // namespace

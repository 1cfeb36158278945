#include "chiptable/CChipTable.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Unlike LookupChip, FindChipOfBib says whether the bib is in the table, and
// never reaches a runner through the low 16 bits of another bib.
TEST(CChipTableFindChipOfBibTest, FindsOnlyTheBibAsked) {
    CTempDir dir;
    const std::string path = dir.File("t.dtb");
    WriteWholeFile(path, "A1 5\r\nA2 5\r\n7 7\r\nLOW 4464\r\nZERO 0\r\nMAX 65535\r\n");
    CChipTable table;
    std::string chip = "kept";
    EXPECT_FALSE(table.FindChipOfBib(5, chip));  // no table yet
    EXPECT_EQ(chip, "kept");
    std::string reason;
    ASSERT_TRUE(table.LoadChipTableFile(path, reason)) << reason;

    struct {
        int bib;
        bool found;
        const char* chip;
    } const cases[] = {
        {5, true, "A1"},    {7, true, "7"},         {0, true, "ZERO"},   {65535, true, "MAX"},
        {8, false, "kept"}, {70000, false, "kept"}, {-3, false, "kept"}, {65536, false, "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bib);
        chip = "kept";
        EXPECT_EQ(table.FindChipOfBib(c.bib, chip), c.found);
        EXPECT_EQ(chip, c.chip);
    }
}

}  // namespace

/*
 * Checks the static parsing helpers of CChipTableFile against tables of inputs. NumberTest decides
 * whether a field is a bib and gives its value. ParseLine splits a line into a chip code and a bib
 * under the General or the Fixed layout. LayoutFor picks the layout from a file path. Each case
 * runs under SCOPED_TRACE, so a failure names the input that caused it.
 */
#include "chiptable/CChipTableFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ELayout = CChipTableFile::ELayout;

// value is the number NumberTest must write. For a field that is no number the expected value is
// 0, so a refused field must still overwrite the -99 set before the call.
struct SNumberCase {
    std::string field;
    bool isNumber;
    int value;
};

TEST(CChipTableFileNumberTest, TellsBibsFromChipCodes) {
    // Worked examples: leading zeros and surrounding quotes are dropped. For "1.234,5", cutting at
    // the last comma leaves "1.234", and cutting that at the last point leaves "1". For "1,2,3",
    // cutting at the last comma leaves "1,2", which is not all digits, so the field is refused. A
    // sign or a letter anywhere also refuses the field.
    const std::vector<SNumberCase> cases = {
        {"1234", true, 1234},
        {"0001234", true, 1234},
        {"\"1234\"", true, 1234},
        {"\"\"7\"\"", true, 7},
        {"1234,", true, 1234},
        {"12.5", true, 12},
        {"7;x", true, 7},
        // Only the last comma is cut, then the last point: "1.234,5" is 1.
        {"1.234,5", true, 1},
        {"1,2,3", false, 0},
        {"2147483647", true, 2147483647},
        // Beyond an int: not a number (a long numeric chip code), never a wrapped value.
        {"2147483648", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"\"\"", false, 0},
        {",", false, 0},
        {".5", false, 0},
        {"12a", false, 0},
        {"A12", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {"E28011606000", false, 0},
    };
    for (const SNumberCase& c : cases) {
        SCOPED_TRACE("field [" + c.field + "]");
        int value = -99;
        EXPECT_EQ(CChipTableFile::NumberTest(c.field, value), c.isNumber);
        EXPECT_EQ(value, c.value);
    }
}

// gives says whether ParseLine must accept the line; chip and bib are checked only when it does.
struct SLineCase {
    std::string line;
    bool gives;
    std::string chip;
    int bib;
};

void CheckLines(ELayout layout, const std::vector<SLineCase>& cases) {
    for (const SLineCase& c : cases) {
        SCOPED_TRACE("line [" + c.line + "]");
        CKepItem item;
        // ASSERT returns from CheckLines, so a wrong accept or refuse stops the remaining cases
        // instead of comparing the fields of an item that was never filled.
        ASSERT_EQ(CChipTableFile::ParseLine(c.line, layout, item), c.gives);
        if (!c.gives) continue;
        EXPECT_EQ(item.chip, c.chip);
        EXPECT_EQ(item.bib, c.bib);
    }
}

TEST(CChipTableFileLineTest, GeneralLayout) {
    // These two long fields check the 63-byte cap on a stored chip code. The first 63 bytes are
    // kept whether the chip is the first field or the second.
    const std::string chip70(70, 'C');
    const std::string field300(300, 'D');
    // In General, the bib is whichever field NumberTest accepts; when both fields are numbers, the
    // first is the bib. Spaces, tabs and semicolons separate fields, fields after the second are
    // ignored, and a NUL byte ends the line. So the line with a NUL right after ABC has only one
    // field and is refused.
    CheckLines(ELayout::General,
               {
                   {"12 ABC123", true, "ABC123", 12},
                   {"ABC124 13", true, "ABC124", 13},
                   // Both numeric: the chip code is the second field.
                   {"0001234 15", true, "15", 1234},
                   {"\"ABC\";\"7\"", true, "\"ABC\"", 7},
                   {"ABC;7", true, "ABC", 7},
                   {"7;ABC", true, "ABC", 7},
                   {"ABC;12;x", true, "ABC", 12},
                   {"\"ABC\" \"12\"", true, "\"ABC\"", 12},
                   {"ABC 12,", true, "ABC", 12},
                   {"ABC 12.5", true, "ABC", 12},
                   {"  ABC \t 12 further fields 99\r\n", true, "ABC", 12},
                   {"ABC\t12\r", true, "ABC", 12},
                   {"E2801160600002074A3C1B55 2051", true, "E2801160600002074A3C1B55", 2051},
                   // A numeric code too long for an int stays a chip code.
                   {"99999999999999999999 15", true, "99999999999999999999", 15},
                   {chip70 + " 5", true, chip70.substr(0, 63), 5},
                   {"5 " + field300, true, field300.substr(0, 63), 5},
                   // The rest of a cut field is dropped, not read as the next field.
                   {std::string(255, 'x') + "12", false, "", 0},
                   {std::string("ABC 12\0 13", 10), true, "ABC", 12},
                   {std::string("ABC\0 12", 7), false, "", 0},
                   {"2147483648 ABC", false, "", 0},
                   {"ABC DEF", false, "", 0},
                   {"ABC;DEF", false, "", 0},
                   {"ABC", false, "", 0},
                   {"ABC;", false, "", 0},
                   {";12", false, "", 0},
                   {"ABC ;12", false, "", 0},
                   {"", false, "", 0},
                   {" \t\r\n", false, "", 0},
               });
}

// In Fixed, the first field is always the chip and the second is the bib. The bib may carry a sign
// and trailing junk and is kept as its low 16 bits: 70000 - 65536 = 4464, -1 becomes 65535, and
// 2147483647 becomes 65535. Only spaces and tabs separate fields, quotes are not removed, and a
// value beyond an int is refused.
TEST(CChipTableFileLineTest, FixedLayoutKeepsLow16Bits) {
    CheckLines(ELayout::Fixed, {
                                   {"ABC 12", true, "ABC", 12},
                                   // The first field is the chip, even when it is all digits.
                                   {"0001234 15", true, "0001234", 15},
                                   {"ABC 65535", true, "ABC", 65535},
                                   {"ABC 65536", true, "ABC", 0},
                                   {"ABC 70000", true, "ABC", 4464},
                                   {"ABC -1", true, "ABC", 65535},
                                   {"ABC +7", true, "ABC", 7},
                                   {"ABC 12xyz", true, "ABC", 12},
                                   {"ABC\t 2147483647\r\n", true, "ABC", 65535},
                                   {"ABC 2147483648", false, "", 0},
                                   {"12 ABC", false, "", 0},
                                   {"ABC \"12\"", false, "", 0},
                                   {"ABC;12", false, "", 0},
                                   {"ABC", false, "", 0},
                                   {"", false, "", 0},
                               });
}

TEST(CChipTableFileLineTest, LayoutComesFromFileNameInAnyCase) {
    EXPECT_EQ(CChipTableFile::LayoutFor("data/KEPTABLE.DTB"), ELayout::Fixed);
    EXPECT_EQ(CChipTableFile::LayoutFor("data/KepTable.dtb"), ELayout::Fixed);
    EXPECT_EQ(CChipTableFile::LayoutFor("KEPTABLE.DTB/ChipTable.dtb"), ELayout::General);
    EXPECT_EQ(CChipTableFile::LayoutFor("data/KEPTABLE.DTB.old"), ELayout::General);
    EXPECT_EQ(CChipTableFile::LayoutFor("data/ChipTable.dtb"), ELayout::General);
}

}  // namespace

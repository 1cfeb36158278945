// Text handling shared by every layer: trimming, counting, printf, escaping.
#include "base/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(Trim, CutsOnlyTheGivenBytesAtEachEnd) {
    struct SCase {
        std::string text;
        std::string_view blanks;
        std::string both, left, right;
    };
    const SCase cases[] = {
        {"", kBlanks, "", "", ""},
        {" \t \t", kBlanks, "", "", ""},
        {"abc", kBlanks, "abc", "abc", "abc"},
        {" \ta b\t ", kBlanks, "a b", "a b\t ", " \ta b"},
        // Only the named bytes: a line end stays unless asked for.
        {" x\r\n", kBlanks, "x\r\n", "x\r\n", " x\r\n"},
        {"\v\f x\r\n", kWhitespace, "x", "x\r\n", "\v\f x"},
        {"  7  ", " ", "7", "7  ", "  7"},
        // A NUL is a byte like any other, never an end.
        {std::string(" \0 ", 3), kBlanks, std::string("\0", 1), std::string("\0 ", 2),
         std::string(" \0", 2)},
        // Bytes of a UTF-8 letter are no blanks.
        {"\xC3\xA9 ", kWhitespace, "\xC3\xA9", "\xC3\xA9 ", "\xC3\xA9"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(Trim(c.text, c.blanks), c.both);
        EXPECT_EQ(TrimLeft(c.text, c.blanks), c.left);
        EXPECT_EQ(TrimRight(c.text, c.blanks), c.right);
    }
}

// Callers measure offsets from the result: it must lie inside the text, even
// when nothing is left of it.
TEST(Trim, ResultViewsTheGivenText) {
    const std::string text = "  a  ";
    const std::string_view trimmed = Trim(text);
    EXPECT_EQ(trimmed.data(), text.data() + 2);
    const std::string blank = "   ";
    for (const std::string_view empty : {Trim(blank), TrimLeft(blank), TrimRight(blank)}) {
        EXPECT_TRUE(empty.empty());
        EXPECT_GE(empty.data(), blank.data());
        EXPECT_LE(empty.data(), blank.data() + blank.size());
    }
}

TEST(Plural, FrenchCountsFromTwoEnglishAllButOne) {
    struct SCase {
        long long count;
        const char* fromTwo;
        const char* unlessOne;
    };
    const SCase cases[] = {
        {0, "", "s"},  {1, "", ""},   {2, "s", "s"},         {1000, "s", "s"},
        {-1, "", "s"}, {-2, "", "s"}, {LLONG_MAX, "s", "s"}, {LLONG_MIN, "", "s"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_STREQ(Plural(c.count), c.fromTwo);
        EXPECT_STREQ(Plural(c.count, EPlural::FromTwo), c.fromTwo);
        EXPECT_STREQ(Plural(c.count, EPlural::UnlessOne), c.unlessOne);
    }
}

TEST(Format, WritesWhatPrintfWritesWhateverItsLength) {
    EXPECT_EQ(Format("%s", ""), "");
    EXPECT_EQ(Format("%d detection%s", 2, Plural(2)), "2 detections");
    EXPECT_EQ(Format("%d (0x%X)", -1, static_cast<unsigned>(-1)), "-1 (0xFFFFFFFF)");
    EXPECT_EQ(Format("%05.1f|%-3s|%%", 3.14159, "a"), "003.1|a  |%");
    // Around the first pass's buffer, and well past the log's entry length:
    // nothing is cut.
    for (const size_t length : {254u, 255u, 256u, 257u, 5000u}) {
        const std::string text(length, 'x');
        EXPECT_EQ(Format("[%s]", text.c_str()), "[" + text + "]") << length;
    }
    // A NUL written by %c is kept: the length is printf's own.
    EXPECT_EQ(Format("a%cb", 0), std::string("a\0b", 3));
}

TEST(EscapeLineBreaks, EachStyleShowsEveryControlByte) {
    struct SCase {
        std::string text;
        EEscape style;
        std::string expected;
    };
    const std::string everyKind = std::string("a\r\nb\tc\x1B[2J\x07", 11) + '\0' + "\x7F\xC3\xA9";
    const SCase cases[] = {
        {"", EEscape::LineBreaksNamed, ""},
        {everyKind, EEscape::LineBreaksNamed, "a<CR><LF>b\tc<0x1B>[2J<0x07><0x00><0x7F>\xC3\xA9"},
        // A name quoted in a message: a tab or a line break is shown, not kept.
        {everyKind, EEscape::EveryControlByte,
         "a<0x0D><0x0A>b<0x09>c<0x1B>[2J<0x07><0x00><0x7F>\xC3\xA9"},
        {"\x1F\x20\x7E", EEscape::EveryControlByte, "<0x1F> ~"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(EscapeLineBreaks(c.text, std::string::npos, c.style), c.expected);
    }
}

// The cut counts escaped characters, and may fall inside an escape.
TEST(EscapeLineBreaks, CutsTheEscapedTextToTheLength) {
    EXPECT_EQ(EscapeLineBreaks("ab\r\ncd", 4), "ab<C");
    EXPECT_EQ(EscapeLineBreaks("ab\r\ncd", 8), "ab<CR><L");
    EXPECT_EQ(EscapeLineBreaks("\x01", 3, EEscape::EveryControlByte), "<0x");
    EXPECT_EQ(EscapeLineBreaks("abc", 0), "");
}

}  // namespace

// The detection file's line: the one format the incoming file, the exports
// and the race software's AddKepClock command share.
#include "detections/KepLine.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(KepLine, FormatsEveryFieldAsTheFileHoldsIt) {
    struct SCase {
        int sequence;
        std::string detector, bib, time;
        bool absoluteClock;
        std::string expected;
    };
    const std::string chip300(300, 'C');
    const std::string time100 = "10:00:00.00" + std::string(89, '9');
    const SCase cases[] = {
        {1, "31", "125", "10:02:03.45", false, "1\t31\t125\t1\t10:02:03.45\t1\r\n"},
        {7, "FIN", "E2000016", "1765620123.5", true, "7\tFIN\tE2000016\t1\t1765620123.5\t2\r\n"},
        // The line number as printf's %d writes it, at both ends of int.
        {INT_MAX, "D", "1", "x", false, "2147483647\tD\t1\t1\tx\t1\r\n"},
        {INT_MIN, "D", "1", "x", false, "-2147483648\tD\t1\t1\tx\t1\r\n"},
        {0, "", "", "", false, "0\t\t\t1\t\t1\r\n"},
        // Race times past a day and negative passages are written as given.
        {2, "10", "9", "-00:00:01.50", false, "2\t10\t9\t1\t-00:00:01.50\t1\r\n"},
        {3, "10", "9", "27:46:40.00", false, "3\t10\t9\t1\t27:46:40.00\t1\r\n"},
        // A tab or a line break would split the line; a NUL has no place in
        // a text file: each becomes a blank, and the field count stays six.
        {4, "Finish\tLine", std::string("a\r\nb\0c", 6), "10:00\x1B", false,
         "4\tFinish Line\ta  b c\t1\t10:00 \t1\r\n"},
        {5, "\x7F", "bib", "t", true, "5\t \tbib\t1\tt\t2\r\n"},
        // Long texts from outside are cut: fields at 255 bytes, the time at 63.
        {6, chip300, chip300, time100, false,
         "6\t" + std::string(255, 'C') + "\t" + std::string(255, 'C') + "\t1\t" +
             time100.substr(0, 63) + "\t1\r\n"},
        // Bytes above 0x7F (UTF-8 letters of a typed detector) are text.
        {8, "Arriv\xC3\xA9\x65", "12", "t", false, "8\tArriv\xC3\xA9\x65\t12\t1\tt\t1\r\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        KepLine::CBuffer line;
        const size_t length =
            KepLine::Format(line, c.sequence, c.detector, c.bib, c.time, c.absoluteClock);
        EXPECT_EQ(std::string(line, length), c.expected);

        std::string appended = "kept\r\n";
        KepLine::Append(appended, c.sequence, c.detector, c.bib, c.time, c.absoluteClock);
        EXPECT_EQ(appended, "kept\r\n" + c.expected);

        // The command's fields are the line's, up to the time.
        const size_t fields = KepLine::FormatFields(line, c.sequence, c.detector, c.bib, c.time);
        EXPECT_EQ(std::string(line, fields), c.expected.substr(0, c.expected.size() - 4));
    }
}

// The longest line fits the buffer the list formats into under its lock.
TEST(KepLine, TheLongestLineFitsItsBuffer) {
    const std::string longest(1000, 'x');
    KepLine::CBuffer line;
    const size_t length = KepLine::Format(line, INT_MIN, longest, longest, longest, true);
    EXPECT_EQ(length, 11 + 1 + 255 + 1 + 255 + 3 + 63 + 4);
    EXPECT_LE(length, sizeof line);
}

TEST(KepLine, AbsoluteTimeCountsHundredthsUnpadded) {
    struct SCase {
        int32_t seconds;
        int milliseconds;
        const char* expected;
    };
    const SCase cases[] = {
        {1765620123, 0, "1765620123.0"},
        // Cut, not rounded: 999 ms are 99 hundredths, 9 ms none.
        {1765620123, 999, "1765620123.99"},
        {1765620123, 9, "1765620123.0"},
        {1765620123, 10, "1765620123.1"},
        // 50 ms are five hundredths: ".5", not ".05".
        {1765620123, 50, "1765620123.5"},
        {1765620123, 120, "1765620123.12"},
        {0, 10, "0.1"},
        {INT32_MAX, 990, "2147483647.99"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(KepLine::AbsoluteTime(CChrono(c.seconds, c.milliseconds)), c.expected);
    }
}

}  // namespace

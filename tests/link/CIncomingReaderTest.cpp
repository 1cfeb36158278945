/*
 * Tests CIncomingReader by writing detection lines to a temporary file and reading a run of
 * sequence numbers back through a cursor that holds the file path, a byte offset and the first and
 * last numbers sought. Each read appends one AddKepClock command per line found to a single output
 * string. It returns how many commands it made, how many numbers are missing, whether it waits for
 * more, and whether the file could not be read. The last two tests reuse one cursor across reads
 * and point one at an absent file.
 */
#include "link/CIncomingReader.h"

#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A detection line as the incoming file holds it, ended by CRLF: the sequence, 31, bib 100 plus
// the sequence, 1, a clock time whose last second digit is the sequence mod 10, and 1. For 3 that
// is "3\t31\t103\t1\t10:00:03.00\t1\r\n".
std::string Line(int sequence) {
    return std::to_string(sequence) + "\t31\t" + std::to_string(100 + sequence) + "\t1\t10:00:0" +
           std::to_string(sequence % 10) + ".00\t1\r\n";
}
// The command expected from Line(sequence): "1" in place of the sequence, the middle fields
// unchanged, the trailing 1 left out. Command(3) is "AddKepClock(1\t31\t103\t1\t10:00:03.00)\r\n".
std::string Command(int sequence) {
    return "AddKepClock(1\t31\t" + std::to_string(100 + sequence) + "\t1\t10:00:0" +
           std::to_string(sequence % 10) + ".00)\r\n";
}

// Reading a run of lines back from the incoming file: what it finds, what it
// waits for, what it reports missing.
TEST(CIncomingReader, ReadsARunBack) {
    struct SCase {
        const char* name;
        std::string content;
        // The run sought and where its first line is said to begin.
        int first;
        int last;
        int64_t offset;
        size_t budget;
        std::vector<int> sent;
        int64_t missing;
        bool waiting;
    };
    const std::string lines1to5 = Line(1) + Line(2) + Line(3) + Line(4) + Line(5);
    // Byte offset where Line(2) begins, which is the length of Line(1); at3 likewise skips two
    // lines.
    const int64_t at2 = static_cast<int64_t>(Line(1).size());
    const int64_t at3 = static_cast<int64_t>((Line(1) + Line(2)).size());
    // A budget of 1 MiB, far more than any case writes, so only cases given budget 1 can stop on
    // it.
    const size_t all = 1 << 20;
    const std::string one = Line(1);
    const std::string two = Line(1) + Line(2);
    // clang-format off
    const std::vector<SCase> cases = {
        {"a whole run", lines1to5, 3, 5, at3, all, {3, 4, 5}, 0, false},
        {"the run ends before the file", lines1to5, 2, 3, at2, all, {2, 3}, 0, false},
        {"a small budget stops after one command", lines1to5, 3, 5, at3, 1, {3}, 0, false},
        {"a place counted too far back skips earlier lines", lines1to5, 3, 5, 0, all, {3, 4, 5}, 0, false},
        {"a line not written yet is waited for", two, 2, 3, at2, all, {2}, 0, true},
        {"a half-written line is waited for", one + Line(2).substr(0, 5), 2, 2, at2, all, {}, 0, true},
        {"lines that never reached the file are missing", one + Line(4) + Line(5), 2, 5, at2, all, {4, 5}, 2, false},
        {"a run past the file's last number", two + Line(9), 3, 4, at3, all, {}, 2, false},
        {"lines that are no detection lines are passed over", one + "garbage\r\n\r\n" + Line(2), 1, 2, 0, all, {1, 2}, 0, false},
    };
    // clang-format on
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const auto path = std::make_shared<const std::string>(dir.File("incoming.dat"));
        WriteWholeFile(*path, c.content);
        CIncomingReader reader;
        // Aggregate order is path, offset, first number, last number; the path is shared so the
        // cursor holds it without copying the string.
        CIncomingReader::CCursor cursor{path, c.offset, c.first, c.last};
        std::string out;
        const CIncomingReader::CResult result = reader.Read(cursor, c.budget, out);
        std::string expected;
        for (int sequence : c.sent) expected += Command(sequence);
        // The expected output is the commands of c.sent in order, so a skipped or repeated line
        // changes it.
        EXPECT_EQ(out, expected);
        EXPECT_EQ(result.commands, static_cast<int64_t>(c.sent.size()));
        EXPECT_EQ(result.missing, c.missing);
        EXPECT_EQ(result.waiting, c.waiting);
        // Every case writes its file first, so unreadable must stay false here.
        EXPECT_FALSE(result.unreadable);
    }
}

// Reading resumes where it stopped, also once a waited-for line has come.
TEST(CIncomingReader, ResumesWhereItStopped) {
    CTempDir dir;
    const auto path = std::make_shared<const std::string>(dir.File("incoming.dat"));
    WriteWholeFile(*path, Line(1) + Line(2));
    CIncomingReader reader;
    CIncomingReader::CCursor cursor{path, 0, 1, 3};
    std::string out;
    // A budget of 1 still lets one command through, so the budget is checked only after a command
    // is written.
    EXPECT_EQ(reader.Read(cursor, 1, out).commands, 1);
    // The run ends at 3 but the file holds two lines, so this read makes Command(2) and then
    // waits.
    EXPECT_TRUE(reader.Read(cursor, 1 << 20, out).waiting);
    WriteWholeFile(*path, Line(1) + Line(2) + Line(3));
    const CIncomingReader::CResult result = reader.Read(cursor, 1 << 20, out);
    EXPECT_FALSE(result.waiting);
    // out gathers all three reads, so each command appearing once shows that no line was read
    // again after the resume.
    EXPECT_EQ(out, Command(1) + Command(2) + Command(3));
    // Once the whole run is read, next is one past its last number and offset sits at the file's
    // end.
    EXPECT_EQ(cursor.next, 4);
    EXPECT_EQ(cursor.offset, static_cast<int64_t>((Line(1) + Line(2) + Line(3)).size()));
}

TEST(CIncomingReader, AFileThatCannotBeReadIsSaidSo) {
    CTempDir dir;
    CIncomingReader::CCursor cursor{std::make_shared<const std::string>(dir.File("gone.dat")), 0, 1,
                                    2};
    std::string out;
    // A path in a fresh temporary directory where nothing was written, so the read reports
    // unreadable and writes nothing.
    EXPECT_TRUE(CIncomingReader().Read(cursor, 1 << 20, out).unreadable);
    EXPECT_TRUE(out.empty());
}

}  // namespace

/*
 * Tests the detection list's core rules against a real log and real files in a temporary folder:
 * which detections count, how times and kinds are written, how identifiers are issued and found,
 * and how the incoming file is opened, switched, written and kept whole. The fixture builds a log
 * whose clock is the scripted host, then a list that reports to that log. Each test adds passages
 * through Add or AddGroup, then reads the files back with CrLfLines and Fields and searches the
 * log text with Occurrences. Some tests swap the list's file writer to count or steer its writes.
 */
#include "base/CLog.h"
#include "detections/CDetectionList.h"
#include "detections/DetectionIdentifierSeam.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The lines of a file written with CR LF; a line without its CR fails the test.
std::vector<std::string> CrLfLines(const std::string& content) {
    // Splits at each LF and strips the CR before it, so "a\r\nb\r\n" gives {"a", "b"}; empty
    // content gives no lines, and a tail without LF fails the test and is dropped.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        const size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated last line: " << content.substr(start);
            break;
        }
        std::string line = content.substr(start, end - start);
        // The CR is stripped only when present, so a line without one is kept whole and shows in
        // the failure.
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "no CR in: " << line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Splits at every tab and always keeps the remainder, so "a\tb\t" gives three fields, the last
// empty, and a line with no tab gives one field.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search restarts one past each match, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A race time of day from hours, minutes, seconds and hundredths.
CChrono Race(int h, int m, int s, int hundredths = 0) {
    // Hundredths go in times ten, so Race(10, 0, 2, 50) is CChrono(36002, 500), written as
    // 10:00:02.50; hours past 24 stay as they are, so Race(49, 15, 0) is 177300 seconds.
    return CChrono(h * 3600 + m * 60 + s, static_cast<uint16_t>(hundredths * 10));
}

class DetectionListTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir and host exist before the log's path and
    // clock use them, and the log exists before the list.
    DetectionListTest() : log(dir.File("Tarvex.log"), [this] { return host.Now(); }), list(log) {}

    // Looks the new record up by its identifier, so the reference is to the record the list
    // stores.
    const CKepResult& AddRace(const std::string& bib, const CChrono& time) {
        return *list.Find(list.Add(bib, "D1", CChrono(), time, false, true).identifier);
    }
    std::string LogText() const { return ReadWholeFile(log.FilePath()); }

    CTempDir dir;
    CScriptedHost host;
    CLog log;
    CDetectionList list;
};

// A removed detection leaves Count but not TotalCount, drops out of the exported file, and keeps
// its line and sequence in the incoming file.
TEST_F(DetectionListTest, RemovedDetectionLeavesDetectionFileButStaysInIncomingFile) {
    list.OpenIncomingFile(dir.File("in.dat"));
    AddRace("101", Race(10, 0, 1));
    const CKepResult& second = AddRace("102", Race(10, 0, 2, 50));
    AddRace("103", Race(49, 15, 0));

    list.SetActive(second, false);
    list.SetActive(second, false);  // a second removal must not count twice
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.TotalCount(), 3);
    EXPECT_EQ(second.active, 0);

    ASSERT_TRUE(list.WriteDetectionFile(dir.File("out.kep")));
    // The export numbers only the active records, one after the other, so 103 becomes 2 there
    // while it stays 3 in the incoming file.
    EXPECT_EQ(ReadWholeFile(dir.File("out.kep")),
              "1\tD1\t101\t1\t10:00:01.00\t1\r\n"
              "2\tD1\t103\t1\t49:15:00.00\t1\r\n");
    EXPECT_EQ(ReadWholeFile(dir.File("in.dat")),
              "1\tD1\t101\t1\t10:00:01.00\t1\r\n"
              "2\tD1\t102\t1\t10:00:02.50\t1\r\n"
              "3\tD1\t103\t1\t49:15:00.00\t1\r\n");

    // Putting it back raises Count again to 3.
    list.SetActive(second, true);
    EXPECT_EQ(list.Count(), 3);
    ASSERT_TRUE(list.WriteDetectionFile(dir.File("out.kep")));
    EXPECT_EQ(CrLfLines(ReadWholeFile(dir.File("out.kep"))).size(), 3u);  // replaced, not appended
}

TEST_F(DetectionListTest, TimeTextAndKindFollowTheClockOption) {
    struct Case {
        CChrono absolute;
        CChrono race;
        bool absoluteClock;
        const char* text;
        int32_t kind;
        const char* fileKind;
    };
    // With the race clock the text is hh:mm:ss.hh, kind 0 in the record and "1" in the file; with
    // the absolute clock it is seconds and a fraction, kind 1 and "2". The 999 case gives ".99"
    // and the 509 case ".50", so the fraction is cut, not rounded.
    const Case cases[] = {
        {CChrono(1700000000, 50), Race(1, 15, 0), false, "01:15:00.00", 0, "1"},
        {CChrono(1700000000, 50), Race(1, 15, 0), true, "1700000000.5", 1, "2"},
        {CChrono(1700000000, 999), Race(1, 15, 0), true, "1700000000.99", 1, "2"},
        {CChrono(1700000000, 0), Race(1, 15, 0), true, "1700000000.0", 1, "2"},
        {CChrono(), CChrono(26 * 3600 + 3 * 60 + 4, 509), false, "26:03:04.50", 0, "1"},
    };
    list.OpenIncomingFile(dir.File("in.dat"));
    for (const Case& c : cases) {
        const CKepResult& record = list.Add("7", "D1", c.absolute, c.race, c.absoluteClock, true);
        EXPECT_EQ(record.timeText, c.text);
        EXPECT_EQ(record.timeKind, c.kind);
    }
    // Each Add writes one line, so line i belongs to case i.
    const std::vector<std::string> lines = CrLfLines(ReadWholeFile(dir.File("in.dat")));
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Fields(lines[i]);
        // A line has six tab-separated fields: field 4 is the time text and field 5 the file kind.
        ASSERT_EQ(fields.size(), 6u) << lines[i];
        EXPECT_EQ(fields[4], cases[i].text);
        EXPECT_EQ(fields[5], cases[i].fileKind);
    }
    // The detection file marks the absolute clock the same way.
    ASSERT_TRUE(list.WriteDetectionFile(dir.File("out.kep")));
    EXPECT_EQ(CrLfLines(ReadWholeFile(dir.File("out.kep"))).at(1), "2\tD1\t7\t1\t1700000000.5\t2");
}

TEST_F(DetectionListTest, IdentifiersSkipZeroAndAllOnesAndStayFindable) {
    std::set<uint32_t> seen;
    std::vector<const CKepResult*> records;
    // Far from the wrap and from the identifiers it gives again.
    SetLastDetectionIdentifier(100);
    for (int i = 0; i < 5; ++i) records.push_back(&AddRace(std::to_string(i), Race(9, 0, i)));
    // From 0xFFFFFFFD the next is 0xFFFFFFFE, then 0xFFFFFFFF and 0 are skipped and numbering
    // starts again at 1.
    SetLastDetectionIdentifier(0xFFFFFFFDu);
    for (int i = 5; i < 10; ++i) records.push_back(&AddRace(std::to_string(i), Race(9, 0, i)));
    std::vector<uint32_t> afterWrap;
    for (size_t i = 5; i < records.size(); ++i) afterWrap.push_back(records[i]->identifier);
    EXPECT_EQ(afterWrap, (std::vector<uint32_t>{0xFFFFFFFEu, 1, 2, 3, 4}));

    for (const CKepResult* record : records) {
        EXPECT_NE(record->identifier, 0u);
        EXPECT_NE(record->identifier, 0xFFFFFFFFu);
        seen.insert(record->identifier);
        // The list is two ascending runs now; both must be searched.
        EXPECT_EQ(list.Find(record->identifier), record) << record->identifier;
    }
    // Ten distinct values, since 1 to 4 after the wrap do not meet 101 to 105.
    EXPECT_EQ(seen.size(), records.size());
    EXPECT_EQ(list.Find(0), nullptr);
    EXPECT_EQ(list.Find(0xFFFFFFF0u), nullptr);

    // Looked up together, as a tick's rows are: in list order across the
    // wrap, then out of order, with identifiers the list does not hold.
    std::vector<uint32_t> asked;
    std::vector<const CKepResult*> expected;
    for (const CKepResult* record : records) {
        asked.push_back(record->identifier);
        expected.push_back(record);
    }
    // Three already asked, out of order, so the lookup cannot rely on ascending requests.
    for (const size_t i : {7u, 2u, 3u}) {
        asked.push_back(records[i]->identifier);
        expected.push_back(records[i]);
    }
    // None of these was issued: 0 is skipped, 0xFFFFFFF0 was never reached, and the wrap stopped
    // at 4.
    for (const uint32_t unknown : {0u, 0xFFFFFFF0u, 5u}) {
        asked.push_back(unknown);
        expected.push_back(nullptr);
    }
    asked.push_back(records[4]->identifier);
    expected.push_back(records[4]);
    // One answer per asked identifier, in the order asked, null for each unknown.
    EXPECT_EQ(list.FindAll(asked), expected);

    const uint32_t gone = records.front()->identifier;
    // Clear drops the records and both counts.
    list.Clear();
    EXPECT_EQ(list.Find(gone), nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.TotalCount(), 0);
    EXPECT_NE(AddRace("x", Race(9, 0, 0)).identifier, gone);
}

TEST_F(DetectionListTest, IncomingFileReopensAndSwitches) {
    const std::string first = dir.File("Tarvex-20261206-184109.dat");
    const std::string second = dir.File("Tarvex-20261206-190000.dat");
    list.OpenIncomingFile(first);
    AddRace("1", Race(9, 0, 1));
    // The log shows one opening, so reopening the open name does nothing.
    list.OpenIncomingFile(first);  // same name while open: nothing happens
    EXPECT_EQ(Occurrences(LogText(), "Opening detection file : " + first), 1u);
    AddRace("2", Race(9, 0, 2));

    // The boxes disconnected: recorded, not mirrored.
    list.CloseIncomingFile();
    EXPECT_FALSE(list.IsIncomingFileOpen());
    // The name is kept after closing, so a later open can find it.
    EXPECT_EQ(list.IncomingFileName(), first);
    AddRace("3", Race(9, 0, 3));

    // Reconnected under the same name: appends after what is there.
    list.OpenIncomingFile(first);
    AddRace("4", Race(9, 0, 4));
    // Opening another name leaves the first file; record 5 goes only to the second.
    list.OpenIncomingFile(second);
    AddRace("5", Race(9, 0, 5));
    // Writing off (the box-file import): recorded, not mirrored.
    list.Add("6", "D1", CChrono(), Race(9, 0, 6), false, false);

    std::vector<std::string> sequences;
    for (const std::string& line : CrLfLines(ReadWholeFile(first)))
        sequences.push_back(Fields(line).at(0) + ":" + Fields(line).at(2));
    EXPECT_EQ(sequences, (std::vector<std::string>{"1:1", "2:2", "4:4"}));
    EXPECT_EQ(ReadWholeFile(second), "5\tD1\t5\t1\t09:00:05.00\t1\r\n");
    EXPECT_EQ(list.IncomingFileName(), second);
    // The unmirrored records 3 and 6 still count.
    EXPECT_EQ(list.TotalCount(), 6);
}

// Each mirrored passage says where its line stands, so that the line can be
// read back from the file; one that no file holds says so.
TEST_F(DetectionListTest, EachMirroredLineSaysWhereItStands) {
    const std::string path = dir.File("in.dat");
    // A line from an earlier run, so offsets must count past it.
    WriteWholeFile(path, "from an earlier run\r\n");
    const auto add = [this](const char* bib, CIncomingLine& place) {
        list.Add(bib, "D1", CChrono(), Race(9, 0, 1), false, true, &place);
    };
    CIncomingLine places[4];
    list.OpenIncomingFile(path);
    add("1", places[0]);
    add("2", places[1]);
    list.CloseIncomingFile();
    // Added while no file is open, so this place stays empty.
    add("3", places[2]);
    list.OpenIncomingFile(path);
    add("4", places[3]);

    const std::string content = ReadWholeFile(path);
    for (int i : {0, 1, 3}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(places[i].path);
        EXPECT_EQ(*places[i].path, path);
        EXPECT_EQ(places[i].sequence, i + 1);
        // Starts-with check: the recorded offset must fall exactly on the start of that line.
        EXPECT_EQ(content.substr(static_cast<size_t>(places[i].offset))
                      .rfind(std::to_string(i + 1) + "\tD1\t" + std::to_string(i + 1) + "\t", 0),
                  0u);
    }
    EXPECT_EQ(places[0].path, places[1].path) << "one opened file, one shared path";
    EXPECT_FALSE(places[2].path) << "no file open";
}

// The passages of one read from a box: numbered and placed as Add() would,
// one after the other, but their lines reach the file with one write.
TEST_F(DetectionListTest, AGroupIsRecordedInOrderWithOneWrite) {
    const std::string path = dir.File("in.dat");
    WriteWholeFile(path, "from an earlier run\r\n");
    list.OpenIncomingFile(path);
    int writes = 0;
    // Counts every write and forwards it unchanged to the file.
    list.SetFileWriter([&writes](int fd, const void* bytes, size_t size) {
        ++writes;
        return ::write(fd, bytes, size);
    });
    list.Add("100", "D1", CChrono(), Race(9, 0, 0), false, true);
    std::vector<CKepResult> group = {
        CDetectionList::MakeRecord("101", "D1", CChrono(), Race(9, 0, 1), false),
        CDetectionList::MakeRecord("102", "D2", CChrono(1700000000, 50), Race(9, 0, 2), true),
        CDetectionList::MakeRecord("103", "D1", CChrono(), Race(49, 15, 0), false),
    };
    std::vector<CIncomingLine> places(group.size());
    // Reset so that only the group's writes are counted.
    writes = 0;
    list.AddGroup(group, places);
    EXPECT_EQ(writes, 1);

    const std::string content = ReadWholeFile(path);
    // The D2 record with the absolute clock is written as seconds with kind 2, the others with the
    // race clock.
    EXPECT_EQ(content,
              "from an earlier run\r\n"
              "1\tD1\t100\t1\t09:00:00.00\t1\r\n"
              "2\tD1\t101\t1\t09:00:01.00\t1\r\n"
              "3\tD2\t102\t1\t1700000000.5\t2\r\n"
              "4\tD1\t103\t1\t49:15:00.00\t1\r\n");
    for (size_t i = 0; i < group.size(); ++i) {
        SCOPED_TRACE(i);
        const CKepResult* found = list.Find(group[i].identifier);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->bibOrChip, group[i].bibOrChip);
        if (i > 0) {
            EXPECT_GT(group[i].identifier, group[i - 1].identifier);
        }
        ASSERT_TRUE(places[i].path);
        EXPECT_EQ(*places[i].path, path);
        // Sequence i + 2, since the single Add before the group took 1.
        EXPECT_EQ(places[i].sequence, static_cast<int>(i) + 2);
        EXPECT_EQ(content.substr(static_cast<size_t>(places[i].offset))
                      .rfind(std::to_string(i + 2) + "\t" + group[i].detectorId + "\t" +
                                 group[i].bibOrChip + "\t",
                             0),
                  0u);
    }

    // No file open: recorded all the same, and the places say so.
    list.CloseIncomingFile();
    writes = 0;
    list.AddGroup(group, places);
    EXPECT_EQ(writes, 0);
    // 1 + 3 + 3 records, the last three recorded with no file open.
    EXPECT_EQ(list.Count(), 7);
    EXPECT_FALSE(places[0].path);
    EXPECT_FALSE(places[2].path);
}

TEST_F(DetectionListTest, IncomingFileThatCannotBeOpenedIsLoggedAndRecordingGoesOn) {
    // The folder does not exist yet, so opening fails.
    const std::string path = dir.File("missing/Tarvex-20261206-184109.dat");
    list.OpenIncomingFile(path);
    const std::string logged = LogText();
    EXPECT_EQ(Occurrences(logged, "Opening detection file : " + path), 1u);
    EXPECT_EQ(Occurrences(logged, "Error opening detection file : " + path), 1u);
    EXPECT_FALSE(list.IsIncomingFileOpen());
    EXPECT_EQ(list.IncomingFileName(), path);

    AddRace("1", Race(9, 0, 1));
    EXPECT_EQ(list.Count(), 1);

    // The folder appears later: the same name is tried again, not skipped.
    std::filesystem::create_directory(dir.File("missing"));
    list.OpenIncomingFile(path);
    EXPECT_TRUE(list.IsIncomingFileOpen());
    AddRace("2", Race(9, 0, 2));
    EXPECT_EQ(ReadWholeFile(path), "2\tD1\t2\t1\t09:00:02.00\t1\r\n");
}

TEST_F(DetectionListTest, FailingWritesAlertOncePerFileAndKeepRecording) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Every write to /dev/full fails with no space left, though it opens.
    list.OpenIncomingFile("/dev/full");
    ASSERT_TRUE(list.IsIncomingFileOpen());
    for (int i = 0; i < 3; ++i) AddRace(std::to_string(i), Race(9, 0, i));
    EXPECT_EQ(list.Count(), 3);
    // Three failed lines, one alert.
    EXPECT_EQ(Occurrences(LogText(), "######## ## Error writing detection file /dev/full : "), 1u);

    // A new file gets its own alert.
    list.OpenIncomingFile(dir.File("in.dat"));
    // Leaving /dev/full and opening it again counts as a new file, so the count of alerts reaches
    // two.
    list.OpenIncomingFile("/dev/full");
    AddRace("3", Race(9, 0, 3));
    EXPECT_EQ(Occurrences(LogText(), "######## ## Error writing detection file /dev/full : "), 2u);
}

TEST_F(DetectionListTest, DetectionFileThatCannotBeWrittenReportsFailure) {
    AddRace("1", Race(9, 0, 1));
    EXPECT_FALSE(list.WriteDetectionFile(dir.File("missing/Tarvex.kep")));
    // A failed export must not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));

    // A failed export leaves the previous detection file whole.
    WriteWholeFile(dir.File("Tarvex.kep"), "previous\r\n");
    // The folder becomes read-only, so no file can be created in it; write permission is restored
    // before the checks.
    std::filesystem::permissions(
        dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool written = list.WriteDetectionFile(dir.File("Tarvex.kep"));
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    // Permissions do not bind root, so the result is checked only for other users.
    if (getuid() != 0) {  // root writes anywhere
        EXPECT_FALSE(written);
        EXPECT_EQ(ReadWholeFile(dir.File("Tarvex.kep")), "previous\r\n");
    }
}

TEST_F(DetectionListTest, FieldsThatWouldBreakTheLineAreWrittenSafely) {
    list.OpenIncomingFile(dir.File("in.dat"));
    const std::string longChip(300, 'C');
    // Tab, CR, LF, ESC and NUL each become a space in the file: "Finish" + tab + "Line" + four
    // control characters gives "Finish Line" and four spaces.
    const CKepResult& record = list.Add(longChip, std::string("Finish\tLine\r\n\x1B") + '\0',
                                        CChrono(), Race(9, 0, 1), false, true);
    EXPECT_EQ(record.bibOrChip, longChip);  // the record keeps its text

    const std::vector<std::string> lines = CrLfLines(ReadWholeFile(dir.File("in.dat")));
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::string> fields = Fields(lines[0]);
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[1], "Finish Line    ");
    // The 300-character bib is cut to 255 in the file only.
    EXPECT_EQ(fields[2], std::string(255, 'C'));
    // The time stays in field 4, so no field was shifted.
    EXPECT_EQ(fields[4], "09:00:01.00");
}

// Nothing may sit in a user-space buffer: a kill right after Add() keeps the line.
TEST_F(DetectionListTest, LineSurvivesAKillRightAfterAdd) {
    // Forked in place, so the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string path = dir.File("in.dat");
    // The child adds one line and kills itself with no chance to flush or run destructors, so only
    // bytes already passed to the file remain.
    EXPECT_EXIT(
        {
            list.OpenIncomingFile(path);
            AddRace("42", Race(9, 0, 1));
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // Read by the parent after the child has died.
    EXPECT_EQ(ReadWholeFile(path), "1\tD1\t42\t1\t09:00:01.00\t1\r\n");
}

}  // namespace

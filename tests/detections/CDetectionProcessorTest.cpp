/*
 * Tests CDetectionProcessor by passing box lines through it into a real CDetectionList that
 * mirrors each record into an incoming file. One recording object stands in for both the display
 * output and the forwarder, so the order of calls and what the list and file held at each call can
 * be checked. The fixture wires one box source with its own last-read memory and counters. Each
 * test drives ProcessDetectionLine or ProcessDetectionLines, then reads back the list count, the
 * incoming file, the log entries with their timestamps stripped and the recorded calls. The final
 * test shares one processor, list and output among four threads.
 */
#include "base/CDayStamps.h"
#include "base/CLog.h"
#include "base/CSettings.h"
#include "chiptable/CChipTable.h"
#include "detections/CDetectionList.h"
#include "detections/CDetectionProcessor.h"
#include "detections/CKepResult.h"
#include "detections/CLastBoxDetectionList.h"
#include "support/CTempDir.h"
#include "support/CUtcZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Interprets the text as UTC through timegm, so the result does not depend on the machine's zone;
// a text strptime cannot read leaves tm zeroed.
int32_t Epoch(const char* text) {
    std::tm tm{};
    strptime(text, "%Y-%m-%d %H:%M:%S", &tm);
    return static_cast<int32_t>(timegm(&tm));
}

// The entries of a log file, without their timestamps.
std::vector<std::string> LogEntries(const std::string& path) {
    std::vector<std::string> entries;
    std::istringstream in(ReadWholeFile(path));
    // Each log line becomes one entry, so an entry can be compared whole against an expected
    // message.
    for (std::string line; std::getline(in, line);) {
        // The log writes CRLF line ends; getline leaves the '\r', which would make every exact
        // comparison fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first " : " ends the timestamp; a line without it is kept whole rather than dropped.
        const size_t separator = line.find(" : ");
        entries.push_back(separator == std::string::npos ? line : line.substr(separator + 3));
    }
    return entries;
}

// Exact matches only, so a message that is merely contained in a longer entry is not counted.
int Count(const std::vector<std::string>& entries, const std::string& entry) {
    return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
}

// What the processor set going beyond the list, in call order. Safe to call
// from several box threads at once.
class CRecordingOutput final : public CDetectionOutput, public CDetectionForwarder {
public:
    struct SRow {
        CKepResult record;
        std::string displayLine;
        CChrono raceTime;
    };

    // Holds the list only to look at it from inside ForwardDetection; the list must outlive this
    // object.
    explicit CRecordingOutput(const CDetectionList& list) : m_list(list) {}

    void ForwardDetection(const CKepResult& record, const CIncomingLine& line) override {
        // Every override locks the same mutex because the threaded test calls them from four box
        // threads at once.
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("forward");
        forwarded.push_back(record);
        places.push_back(line);
        // Taken at forward time: a value of 1 for the first passage shows the list already held
        // the record before it went out.
        listCountAtForward.push_back(m_list.TotalCount());
        // A snapshot of the incoming file at this moment, used to prove a whole group was written
        // before its first forward.
        fileAtForward.push_back(ReadWholeFile(m_list.IncomingFileName()));
    }
    void DetectionCountChanged() override {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("count");
    }
    void PlayDetectionSound() override {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("sound");
    }
    void AddDetectionRow(const CKepResult& record, std::string_view displayLine,
                         const CChrono& raceTime) override {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("row");
        rows.push_back({record, std::string(displayLine), raceTime});
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<CKepResult> forwarded;
    std::vector<CIncomingLine> places;
    std::vector<int> listCountAtForward;
    // What the incoming file held when each passage was forwarded.
    std::vector<std::string> fileAtForward;
    std::vector<SRow> rows;

private:
    const CDetectionList& m_list;
};

const char* const kAddress = "192.168.1.20:2000";
const char* const kLabel = "Box 1 192.168.1.20:2000";

// A box line of `chip` read on `date` at `clock`.
std::string Line(const std::string& chip, const std::string& clock,
                 const std::string& date = "2026-06-09", const std::string& prefix = "PRE") {
    // Eight semicolon fields: the leading "0", prefix, chip, date, clock, then three filler fields
    // the parser requires but these tests never read.
    return "0;" + prefix + ";" + chip + ";" + date + ";" + clock + ";1;2;3";
}

// One box on event days 9 to 12 June 2026 (local time fixed to UTC), a real
// detection list mirrored into an incoming file, an empty chip table.
class CDetectionProcessorTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the log exists before the list that writes to it,
    // and the list before the output that reads it; the processor gets m_output twice, as output
    // and as forwarder.
    CDetectionProcessorTest()
        : m_log(m_dir.File("Tarvex.log"), [] { return std::chrono::system_clock::now(); }),
          m_list(m_log),
          m_output(m_list),
          m_processor(m_list, m_table, m_dayStamps, m_settings, m_log, m_output, m_output),
          m_source{kLabel, kAddress, "D1", m_last} {
        // Day 0 is 9 June 2026; with the zone fixed to UTC, box dates 9 to 12 June map to days 0
        // to 3.
        m_dayStamps.Compute(std::chrono::system_clock::from_time_t(Epoch("2026-06-09 14:03:05")),
                            0);
        m_log.SetLevel(100);
        m_list.OpenIncomingFile(m_dir.File("Tarvex-20260609-140305.dat"));
    }

    void LoadTable(const std::string& text) {
        const std::string path = m_dir.File("ChipTable.dtb");
        WriteWholeFile(path, text);
        std::string reason;
        ASSERT_TRUE(m_table.LoadChipTableFile(path, reason)) << reason;
    }

    // Processes one line; true when it was recorded.
    bool Process(const std::string& line) {
        // A line counts as recorded only if the list total rose by exactly one; ignored and
        // invalid lines leave it unchanged.
        const int before = m_list.TotalCount();
        m_processor.ProcessDetectionLine(m_source, line, m_stats);
        return m_list.TotalCount() == before + 1;
    }

    std::vector<std::string> Log() const { return LogEntries(m_dir.File("Tarvex.log")); }

    // Declared first, so it is built before every other member and destroyed after them all.
    CUtcZone m_zone;
    CTempDir m_dir;
    CLog m_log;
    CDetectionList m_list;
    CChipTable m_table;
    CDayStamps m_dayStamps;
    CSettings m_settings;
    CRecordingOutput m_output;
    CDetectionProcessor m_processor;
    // Declared before m_source, so the source's reference binds to an already constructed memory.
    CLastBoxDetectionList m_last;
    CDetectionSource m_source;
    CDetectionStats m_stats;
};

TEST(CDetectionRepeatTest, WindowComparison) {
    struct SCase {
        CChrono time;
        CChrono previous;
        int windowMs;
        bool repeat;
    };
    const CChrono ten(36000, 0);
    // Worked case: 36000 s 30 ms after 36000 s 0 ms is 30 ms apart, under a 50 ms window, so a
    // repeat; 50 ms apart is not, because the comparison is strict.
    const SCase cases[] = {
        {CChrono(36000, 30), ten, 50, true},
        {CChrono(36000, 49), ten, 50, true},
        {CChrono(36000, 50), ten, 50, false},  // strict comparison
        {CChrono(36000, 1), ten, 1, false},
        {ten, ten, 1, true},
        {ten, ten, 50, true},
        {ten, ten, 0, false},  // 0 switches the filter off
        {CChrono(36000, 10), ten, 0, false},
        {ten, ten, -5, false},
        {ten, CChrono(36000, 10), 50, false},  // an earlier read is never a repeat
        {ten, CChrono(36001, 0), 5000, false},
        // The window is milliseconds only: from 1000 ms on, a difference under
        // one second is a repeat and one of a second or more is not.
        {CChrono(36000, 999), ten, 1000, true},
        {CChrono(36001, 0), ten, 1000, false},
        {CChrono(36001, 200), ten, 5000, false},
        {CChrono(35999, 900), CChrono(35999, 0), 5000, true},
        {CChrono(36000, 100), CChrono(35999, 900), 5000, true},  // across a second
        {CChrono(36000, 100), CChrono(35999, 900), 150, false},
        // A setting past the 16-bit range keeps that meaning rather than
        // wrapping (65536 would otherwise become no window at all).
        {CChrono(36000, 500), ten, 65536, true},
        {CChrono(36002, 0), ten, 65536, false},
        {CChrono(36000, 500), ten, 70000, true},
    };
    // The failure message prints both times in hundredths and milliseconds, since hundredths alone
    // would hide differences of a few milliseconds.
    for (const SCase& c : cases) {
        EXPECT_EQ(CDetectionProcessor::IsRepeat(c.time, c.previous, c.windowMs), c.repeat)
            << c.time.FormatHundredths() << "/" << c.time.Milliseconds() << " after "
            << c.previous.FormatHundredths() << "/" << c.previous.Milliseconds() << " window "
            << c.windowMs;
    }
}

TEST_F(CDetectionProcessorTest, TheRepeatWindowRunsFromTheLastReadRecordedOrNot) {
    // Trace with the 50 ms default: .000 recorded; .030 is 30 ms later, a repeat, and becomes the
    // last read; .075 is 45 ms after .030, a repeat; .130 is 55 ms after .075, recorded; .180 is
    // exactly 50 ms after .130, recorded.
    EXPECT_TRUE(Process(Line("ABC", "10:00:00.000")));
    EXPECT_FALSE(Process(Line("ABC", "10:00:00.030")));
    EXPECT_FALSE(Process(Line("ABC", "10:00:00.075")));
    EXPECT_TRUE(Process(Line("ABC", "10:00:00.130")));
    // Exactly one window after the previous read.
    EXPECT_TRUE(Process(Line("ABC", "10:00:00.180")));
    // Another chip is not filtered by this one.
    EXPECT_TRUE(Process(Line("XYZ", "10:00:00.181")));

    // Six lines: four recorded, two ignored; each ignored line writes one "Detection ignored"
    // entry and nothing else goes out for it.
    EXPECT_EQ(m_stats.linesReceived, 6);
    EXPECT_EQ(m_stats.recorded, 4);
    EXPECT_EQ(m_stats.ignored, 2);
    EXPECT_EQ(m_stats.invalid, 0);
    EXPECT_EQ(Count(Log(), std::string("+ ") + kLabel + " : Detection ignored"), 2);
    EXPECT_EQ(m_output.forwarded.size(), 4u);
    EXPECT_EQ(m_output.rows.size(), 4u);
}

TEST_F(CDetectionProcessorTest, WindowSettings) {
    struct SCase {
        int windowMs;
        const char* first;
        const char* second;
        bool secondRecorded;
    };
    const SCase cases[] = {
        {1, "10:00:00.000", "10:00:00.000", false},
        {0, "10:00:00.000", "10:00:00.000", true},
        {5000, "10:00:00.000", "10:00:01.200", true},
        {5000, "10:00:00.000", "10:00:00.999", false},
    };
    int chip = 0;
    // Each case uses a fresh chip name, so the memory left by earlier cases cannot make the first
    // read a repeat.
    for (const SCase& c : cases) {
        m_settings.GMacshaIgnoreInputMsDelta = c.windowMs;
        const std::string name = "C" + std::to_string(chip++);
        EXPECT_TRUE(Process(Line(name, c.first))) << c.windowMs;
        // With 5000 ms, 1.200 s later is not a repeat because a gap of a whole second or more
        // never is; 0.999 s later is.
        EXPECT_EQ(Process(Line(name, c.second)), c.secondRecorded) << c.windowMs << " " << c.second;
    }
}

TEST_F(CDetectionProcessorTest, AChipPushedOutOfTheMemoryIsNewAgain) {
    // The memory holds fifty chips: with 49 other chips after ABC it is still remembered and its
    // next read is filtered; the fiftieth pushes it out, so the read within the window is
    // recorded.
    for (int others : {49, 50}) {
        // Cleared each round so chips from the first round do not stay in the memory for the
        // second.
        m_last.Clear();
        EXPECT_TRUE(Process(Line("ABC", "10:00:00.000")));
        for (int i = 0; i < others; ++i) Process(Line("O" + std::to_string(i), "10:00:00.001"));
        // Within the window of the first read of ABC.
        EXPECT_EQ(Process(Line("ABC", "10:00:00.010")), others == 50) << others << " others";
    }
}

TEST_F(CDetectionProcessorTest, ARecordedDetectionGoesToTheListFirstThenOutInOrder) {
    LoadTable("PRE-ABC 125\r\n");
    ASSERT_TRUE(Process(Line("ABC", "10:00:00.250")));

    // Forward comes first, then one count change, the sound and the row, each once.
    const std::vector<std::string> order = {"forward", "count", "sound", "row"};
    EXPECT_EQ(m_output.calls, order);
    ASSERT_EQ(m_output.listCountAtForward.size(), 1u);
    EXPECT_EQ(m_output.listCountAtForward[0], 1);
    // Forwarded with where the incoming file holds it.
    ASSERT_TRUE(m_output.places[0].path);
    EXPECT_EQ(*m_output.places[0].path, m_list.IncomingFileName());
    // The first line in an empty incoming file is sequence 1 at byte offset 0.
    EXPECT_EQ(m_output.places[0].sequence, 1);
    EXPECT_EQ(m_output.places[0].offset, 0);

    const CKepResult& forwarded = m_output.forwarded[0];
    EXPECT_EQ(forwarded.bibOrChip, "125");
    EXPECT_EQ(forwarded.detectorId, "D1");
    // Milliseconds 250 are shown as hundredths, .25, in the forwarded text and in the file.
    EXPECT_EQ(forwarded.timeText, "10:00:00.25");
    EXPECT_EQ(forwarded.timeKind, 0);
    ASSERT_EQ(m_output.rows.size(), 1u);
    EXPECT_EQ(m_output.rows[0].displayLine, std::string(kAddress) + "\t# 125");
    EXPECT_EQ(m_output.rows[0].raceTime, CChrono(36000, 250));
    EXPECT_EQ(m_output.rows[0].record.identifier, forwarded.identifier);
    // File line: sequence, detector, translated chip, the literal 1, race time in hundredths, the
    // literal 1, then CRLF.
    EXPECT_EQ(ReadWholeFile(m_list.IncomingFileName()), "1\tD1\t125\t1\t10:00:00.25\t1\r\n");
    // The memory of the repeat filter keeps the translated text.
    CChrono last;
    EXPECT_TRUE(m_last.Find("125", last));
}

// The lines of one read: each filtered as if alone, then every passage kept
// is in the incoming file before the first of them is forwarded or shown.
TEST_F(CDetectionProcessorTest, AGroupIsInTheFileBeforeAnyOfItGoesOut) {
    // Trace: A recorded; the three-field line is invalid; B at .100 recorded; B at .120 is 20 ms
    // later, a repeat; C recorded: three kept, one ignored, one invalid.
    const std::vector<std::string> lines = {
        Line("A", "10:00:00.000"), "not;a;detection",         Line("B", "10:00:00.100"),
        Line("B", "10:00:00.120"), Line("C", "10:00:00.200"),
    };
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    m_processor.ProcessDetectionLines(m_source, views, m_stats);

    // Forwards for the whole group precede one count change and one sound, then one row per kept
    // passage.
    const std::vector<std::string> order = {"forward", "forward", "forward", "count",
                                            "sound",   "row",     "row",     "row"};
    EXPECT_EQ(m_output.calls, order);
    const std::string file =
        "1\tD1\tA\t1\t10:00:00.00\t1\r\n"
        "2\tD1\tB\t1\t10:00:00.10\t1\r\n"
        "3\tD1\tC\t1\t10:00:00.20\t1\r\n";
    EXPECT_EQ(ReadWholeFile(m_list.IncomingFileName()), file);
    ASSERT_EQ(m_output.forwarded.size(), 3u);
    const char* const chips[] = {"A", "B", "C"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_output.fileAtForward[i], file);
        EXPECT_EQ(m_output.forwarded[i].bibOrChip, chips[i]);
        EXPECT_EQ(m_output.places[i].sequence, static_cast<int>(i) + 1);
        // The forwarded offset points at the start of that passage's own line in the file.
        EXPECT_EQ(file.substr(static_cast<size_t>(m_output.places[i].offset))
                      .rfind(std::to_string(i + 1) + "\tD1\t" + chips[i], 0),
                  0u);
        EXPECT_EQ(m_output.rows[i].record.identifier, m_output.forwarded[i].identifier);
        EXPECT_EQ(m_output.rows[i].displayLine, std::string(kAddress) + "\t# " + chips[i]);
    }
    EXPECT_EQ(m_output.rows[2].raceTime, CChrono(36000, 200));
    EXPECT_EQ(m_stats.linesReceived, 5);
    EXPECT_EQ(m_stats.recorded, 3);
    EXPECT_EQ(m_stats.ignored, 1);
    EXPECT_EQ(m_stats.invalid, 1);

    // A group with nothing to keep sets nothing going.
    m_output.calls.clear();
    // Both lines fail: the first is invalid, and B at .120 is 0 ms after its last read at .120,
    // still a repeat.
    const std::vector<std::string_view> nothing = {views[1], views[3]};
    m_processor.ProcessDetectionLines(m_source, nothing, m_stats);
    EXPECT_TRUE(m_output.calls.empty());
    EXPECT_EQ(m_list.TotalCount(), 3);
}

TEST_F(CDetectionProcessorTest, DayCorrectionReachesTheRecordAndTheRow) {
    struct SCase {
        const char* date;
        const char* timeText;
        CChrono raceTime;
        bool warns;
    };
    // 11 June is day 2, so 01:15 becomes 2 × 24 + 1 = 49 hours; 8 June is no event day, keeps the
    // time as read and logs one warning.
    const SCase cases[] = {
        {"2026-06-11", "49:15:00.00", CChrono(49 * 3600 + 900, 0), false},
        {"2026-06-09", "01:15:00.00", CChrono(4500, 0), false},
        {"2026-06-08", "01:15:00.00", CChrono(4500, 0), true},
    };
    const std::string warning = "### Caution: Box and Computer dates seem incompatible!";
    int chip = 0;
    for (const SCase& c : cases) {
        const int warningsBefore = Count(Log(), warning);
        ASSERT_TRUE(Process(Line("C" + std::to_string(chip++), "01:15:00.000", c.date))) << c.date;
        EXPECT_EQ(m_output.forwarded.back().timeText, c.timeText) << c.date;
        EXPECT_EQ(m_output.rows.back().raceTime, c.raceTime) << c.date;
        EXPECT_EQ(Count(Log(), warning) - warningsBefore, c.warns ? 1 : 0) << c.date;
    }
}

TEST_F(CDetectionProcessorTest, FailedLinesLeaveEverythingUntouched) {
    LoadTable("PRE-ABC 125\r\n");
    m_settings.GMacshaIgnoreUnknownTags = true;
    struct SCase {
        std::string line;
        std::string entry;
    };
    const std::string label = std::string("+ ") + kLabel + " : ";
    // Three ways to fail: seven fields, a clock the race-time reader rejects, and an unknown chip
    // while unknown tags are discarded.
    const SCase cases[] = {
        {"0;PRE;ABC;2026-06-09;10:00:00.000;1;2",
         label + "Invalid detection format: [0;PRE;ABC;2026-06-09;10:00:00.000;1;2]"},
        {Line("ABC", "10:00"), label + "Invalid detection: " + Line("ABC", "10:00")},
        {Line("ZZZ", "10:00:00.000"), label + "## Unknown chip [PRE-ZZZ]. Detection discarded"},
    };
    for (const SCase& c : cases) {
        EXPECT_FALSE(Process(c.line)) << c.line;
        EXPECT_EQ(Count(Log(), c.entry), 1) << c.entry;
    }
    // All three count as invalid, and none reaches the memory, the file or the outputs.
    EXPECT_EQ(m_stats.invalid, 3);
    EXPECT_EQ(m_stats.linesReceived, 3);
    EXPECT_EQ(m_stats.recorded + m_stats.ignored, 0);
    EXPECT_TRUE(m_output.calls.empty());
    EXPECT_EQ(m_last.Size(), 0);
    EXPECT_EQ(ReadWholeFile(m_list.IncomingFileName()), "");
}

TEST_F(CDetectionProcessorTest, SoundRowAndAbsoluteClockFollowTheirSettings) {
    struct SCase {
        bool beep;
        bool logDetections;
        bool absoluteClock;
        std::vector<std::string> calls;
        std::string timeText;
        int timeKind;
    };
    // With the absolute clock, the time text is the UTC epoch of the read followed by its
    // hundredths.
    const std::string absolute = std::to_string(Epoch("2026-06-09 10:00:00"));
    const SCase cases[] = {
        {true, true, false, {"forward", "count", "sound", "row"}, "10:00:00.05", 0},
        {false, true, false, {"forward", "count", "row"}, "10:00:00.05", 0},
        {true, false, false, {"forward", "count", "sound"}, "10:00:00.05", 0},
        // The absolute clock's hundredths are not padded.
        {false, false, true, {"forward", "count"}, absolute + ".5", 1},
    };
    int chip = 0;
    for (const SCase& c : cases) {
        m_settings.GMacshaBeepDetections = c.beep;
        m_settings.BLogDetections = c.logDetections;
        m_settings.BAbsClock = c.absoluteClock;
        // Cleared per case so each case's call list is compared on its own.
        m_output.calls.clear();
        ASSERT_TRUE(Process(Line("C" + std::to_string(chip++), "10:00:00.050")));
        EXPECT_EQ(m_output.calls, c.calls) << c.timeText;
        EXPECT_EQ(m_output.forwarded.back().timeText, c.timeText);
        EXPECT_EQ(m_output.forwarded.back().timeKind != 0, c.timeKind != 0);
    }
}

TEST_F(CDetectionProcessorTest, DisplayLineForms) {
    struct SCase {
        bool sendNumbers;
        bool table;
        const char* chip;
        std::string line;
    };
    const std::string address = kAddress;
    const SCase cases[] = {
        {true, true, "125", address + "\t# 125"},
        // Not translated (unknown chip kept): still shown in the bib column.
        {true, true, "ZZZ", address + "\t# ZZZ"},
        {true, false, "ABC", address + "\t# ABC"},
        {false, true, "ABC7", address + "\tABC7\t# 7"},
        {false, true, "abc7", address + "\tabc7\t# 7"},
        {false, true, "ZZZ", address + "\tZZZ\t# ????"},
        {false, false, "ABC7", address + "\tABC7"},
    };
    for (const SCase& c : cases) {
        // Freed before each case so a case without a table really has none.
        m_table.FreeChipTable();
        if (c.table) LoadTable("ABC7 7\r\n");
        m_settings.GMacshaSendNumbers = c.sendNumbers;
        EXPECT_EQ(m_processor.DisplayLine(kAddress, c.chip), c.line);
    }
}

// The ignored and invalid counts of each mean-time line logged so far.
std::vector<std::pair<int, int>> MeanLineCounts(const std::vector<std::string>& log) {
    // Captures the ignored and invalid counts; the duration is matched by \d+ only, since it
    // varies from run to run.
    static const std::regex mean(
        R"(>> Mean time \(on 200 last\) for detection treatment: \d+ ms  \[(\d+) ignored, (\d+) invalid\])");
    std::vector<std::pair<int, int>> counts;
    for (const std::string& entry : log) {
        // Only entries starting ">> Mean" are checked, and each of them must match the full
        // pattern.
        if (entry.rfind(">> Mean", 0) != 0) continue;
        std::smatch match;
        EXPECT_TRUE(std::regex_match(entry, match, mean)) << entry;
        // -1 stands for an unmatched entry, so it shows up as a wrong count rather than a crash in
        // stoi.
        counts.emplace_back(match.empty() ? -1 : std::stoi(match[1]),
                            match.empty() ? -1 : std::stoi(match[2]));
    }
    return counts;
}

// In every five lines: one invalid, one repeat of the line before, three new chips.
std::string MixedLine(int i) {
    // i % 5 == 0 is invalid; i % 5 == 4 reuses the chip of line i - 1 at the same time, a repeat;
    // the rest are new chips.
    if (i % 5 == 0) return "not;a;detection";
    // Per 200 lines: 40 invalid, 40 ignored and 120 recorded.
    const int chip = i % 5 == 4 ? i - 1 : i;
    return Line("C" + std::to_string(chip), "10:00:00.000");
}

TEST_F(CDetectionProcessorTest, MeanTimeLineEveryTwoHundredLinesInvalidOnesIncluded) {
    m_log.SetLevel(50);
    // 199 lines write no mean line; the 200th writes one and resets the window counters.
    for (int i = 0; i < 199; ++i) Process(MixedLine(i));
    EXPECT_TRUE(MeanLineCounts(Log()).empty());
    Process(MixedLine(199));
    EXPECT_EQ(m_stats.windowLines, 0);
    EXPECT_EQ(m_stats.windowMicroseconds, 0);
    for (int i = 200; i < 400; ++i) Process(MixedLine(i));

    // The counts are running totals: 40 each after 200 lines and 80 each after 400, not 40 again.
    const std::vector<std::pair<int, int>> expected{{40, 40}, {80, 80}};
    EXPECT_EQ(MeanLineCounts(Log()), expected);
    EXPECT_EQ(m_stats.linesReceived, 400);
    // Three new chips in every five lines: 400 × 3 / 5 = 240.
    EXPECT_EQ(m_stats.recorded, 240);
    EXPECT_GE(m_stats.totalMicroseconds, 0);
}

// A group that runs across the end of a statistics window is timed in two
// parts: each line reports the counts at its 200th line, not at the end of
// the group.
TEST_F(CDetectionProcessorTest, AGroupAcrossTheStatisticsWindowLogsAtItsTwoHundredthLine) {
    m_log.SetLevel(50);
    std::vector<std::string> lines;
    for (int i = 0; i < 450; ++i) lines.push_back(MixedLine(i));
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    // 150 single lines, then a group of 300, so the 200th line falls inside the group.
    for (size_t i = 0; i < 150; ++i) Process(lines[i]);
    m_processor.ProcessDetectionLines(m_source, std::span(views).subspan(150), m_stats);

    const std::vector<std::pair<int, int>> expected{{40, 40}, {80, 80}};
    EXPECT_EQ(MeanLineCounts(Log()), expected);
    EXPECT_EQ(m_stats.windowLines, 50);
    EXPECT_EQ(m_stats.linesReceived, 450);
    EXPECT_EQ(m_list.TotalCount(), 270);
}

// Up to four box threads process at once into the one detection list, each
// with its own memory and counters.
TEST(CDetectionProcessorThreaded, FourBoxesRecordIntoOneList) {
    const CUtcZone zone;
    CTempDir dir;
    CLog log(dir.File("Tarvex.log"), [] { return std::chrono::system_clock::now(); });
    CDetectionList list(log);
    list.OpenIncomingFile(dir.File("incoming.dat"));
    CChipTable table;
    CDayStamps dayStamps;
    // Day 0 is today, and every line carries Stamp(0) as its date, so no day correction or warning
    // applies.
    dayStamps.Compute(std::chrono::system_clock::now(), 0);
    CSettings settings;
    CRecordingOutput output(list);
    CDetectionProcessor processor(list, table, dayStamps, settings, log, output, output);

    constexpr int kBoxes = 4;
    constexpr int kChips = 300;
    // Sized before any thread starts, so the references each source holds into these vectors stay
    // valid while the threads run.
    std::vector<CLastBoxDetectionList> memories(kBoxes);
    std::vector<CDetectionStats> stats(kBoxes);
    std::vector<std::thread> threads;
    for (int box = 0; box < kBoxes; ++box) {
        threads.emplace_back([&, box] {
            const CDetectionSource source{"Box " + std::to_string(box + 1), "host",
                                          "D" + std::to_string(box + 1), memories[box]};
            // Each chip read twice in a row: the second read is a repeat.
            for (int i = 0; i < kChips; ++i) {
                const std::string line =
                    Line("C" + std::to_string(i), "10:00:00.000", dayStamps.Stamp(0));
                processor.ProcessDetectionLine(source, line, stats[box]);
                // The same line twice: 0 ms apart, so the second is a repeat in that box's own
                // memory.
                processor.ProcessDetectionLine(source, line, stats[box]);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    // Every box records each of its 300 chips once, into the one shared list: 4 × 300 = 1200.
    EXPECT_EQ(list.TotalCount(), kBoxes * kChips);
    for (const CDetectionStats& s : stats) {
        EXPECT_EQ(s.recorded, kChips);
        EXPECT_EQ(s.ignored, kChips);
    }
    EXPECT_EQ(output.forwarded.size(), static_cast<size_t>(kBoxes * kChips));
}

}  // namespace

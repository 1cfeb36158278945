/*
 * Tests CLog and CLogWindow against a scripted host clock and a recording view. CLog writes each
 * entry to its file as "<timestamp> : <entry>" ending in CR LF. Once a window is attached, it also
 * hands the entry to the window through posts, which run only when the host runs pending work or
 * DeliverPending is called. The level filters both outputs alike. The tests cover escaping and the
 * 1023-character cut, replacing a link at the file's name, the timestamp form, purging at the
 * window's line limit, Clear, and entries from worker threads.
 */
#include "base/CLog.h"
#include "base/CLogWindow.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Splits the file at LF only, so each line keeps its trailing CR; FileEntry strips it.
std::vector<std::string> FileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The entry text of a file line "<timestamp> : <entry>\r".
std::string FileEntry(const std::string& line) {
    const size_t separator = line.find(" : ");
    // A line without " : " is returned whole, so an unexpected format shows up as a failed
    // comparison rather than an empty string.
    std::string entry = separator == std::string::npos ? line : line.substr(separator + 3);
    if (!entry.empty() && entry.back() == '\r') entry.pop_back();
    return entry;
}

// The entry text of a window line "<timestamp> <entry>" (the timestamp has
// five blank-separated words).
std::string WindowEntry(const std::string& line) {
    size_t at = 0;
    // Each find moves past one more blank. For "09 June 2026 - 14:03:05 hi", the fifth blank is
    // the one just before "hi". If there are fewer than five blanks, the result is empty.
    for (int i = 0; i < 5 && at != std::string::npos; ++i) at = line.find(' ', at + 1);
    return at == std::string::npos ? std::string() : line.substr(at + 1);
}

class LogTest : public ::testing::Test {
protected:
    // The log's clock is a lambda that reads host.Now(), so tests control time through host.
    // Members are initialised in declaration order, so dir, host and view already exist when log
    // and window are built from them.
    LogTest() : log(dir.File("Tarvex.log"), [this] { return host.Now(); }), window(log, view) {}

    // Until this runs the log has no window, and entries go to the file only (see the test before
    // the timestamp test).
    void Attach() { log.AttachWindow(&window); }

    CTempDir dir;
    CScriptedHost host;
    CRecordingView view;
    CLog log;
    CLogWindow window;
};

TEST_F(LogTest, LevelDecidesForWindowAndFileAlike) {
    Attach();
    // An entry passes when its level is at most 50: 75 is dropped, while 50 and 0 are kept.
    log.SetLevel(50);
    log.Log(75, "too detailed");
    log.Log(50, "at the level");
    log.Log(0, "always");
    // Window lines arrive only when the pending posts run; the file is written at once.
    host.RunPending();

    ASSERT_EQ(view.logLines.size(), 2u);
    EXPECT_EQ(WindowEntry(view.logLines[0]), "at the level");
    EXPECT_EQ(WindowEntry(view.logLines[1]), "always");
    const auto lines = FileLines(log.FilePath());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(FileEntry(lines[0]), "at the level");
    EXPECT_EQ(FileEntry(lines[1]), "always");
}

TEST_F(LogTest, EntriesAreEscapedAndCut) {
    Attach();
    log.Log(0, "A\r\nB");
    // 3000 characters are cut to 1023.
    log.Log(0, std::string(3000, 'x'));
    // The 1022 y's plus an escaped LF would run past 1023. Only "<" of the escape survives, so the
    // cut is applied after escaping.
    log.Log(0, std::string(1022, 'y') + "\n");  // the escape itself must not overflow the cut
    // Control bytes from a box would drive the operator's terminal; the tab
    // joins fields and stays, and so do bytes of UTF-8 text.
    log.Log(0, std::string("a\x1B[2J\x07\tb\x7F") + std::string(1, '\0') + "\x1F\xC3\xA9");
    host.RunPending();

    const auto lines = FileLines(log.FilePath());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(FileEntry(lines[0]), "A<CR><LF>B");
    EXPECT_EQ(FileEntry(lines[1]), std::string(1023, 'x'));
    EXPECT_EQ(FileEntry(lines[2]), std::string(1022, 'y') + "<");
    // ESC, BEL, DEL, NUL and 0x1F become <0xNN>; CR and LF get names instead. The tab and the
    // bytes at or above 0x80 pass through unchanged.
    EXPECT_EQ(FileEntry(lines[3]), "a<0x1B>[2J<0x07>\tb<0x7F><0x00><0x1F>\xC3\xA9");
    EXPECT_EQ(WindowEntry(view.logLines[0]), "A<CR><LF>B");
    EXPECT_EQ(WindowEntry(view.logLines[3]), FileEntry(lines[3]));
}

TEST_F(LogTest, FileLinesEndWithCrLfAndABlankLineIsOneLineEnd) {
    // A text of a single LF becomes one bare CR LF with no timestamp, which is why the file starts
    // with "\r\n".
    log.LogFileText("\n");
    log.LogFileF("------------------------ Starting Tarvex version %s", "X");
    const std::string text = ReadWholeFile(log.FilePath());
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(0, 2), "\r\n");
    EXPECT_NE(text.find(" : ------------------------ Starting Tarvex version X\r\n"),
              std::string::npos);
}

// A log file that is a link is replaced by a file of its own, never appended
// to through the link.
TEST_F(LogTest, ALinkInPlaceOfTheFileIsReplacedNotWrittenThrough) {
    const std::string target = dir.File("passwd");
    WriteWholeFile(target, "root:x:0:0\n");
    // The log's own path is a symlink to target before the first write.
    ASSERT_EQ(::symlink(target.c_str(), dir.File("Tarvex.log").c_str()), 0);
    log.LogFileText("entry");
    EXPECT_EQ(ReadWholeFile(target), "root:x:0:0\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("Tarvex.log")));
    EXPECT_EQ(FileLines(dir.File("Tarvex.log")).size(), 1u);
}

TEST_F(LogTest, BeforeTheWindowExistsLogFWritesNothingAndLogOnlyTheFile) {
    // With no window attached, LogF produces no output at all, while Log still reaches the file.
    log.LogF(0, "+ %s", "formatted");
    log.Log(0, "direct");
    host.RunPending();
    EXPECT_TRUE(view.logLines.empty());
    const auto lines = FileLines(log.FilePath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(FileEntry(lines[0]), "direct");
}

TEST_F(LogTest, TimestampUsesTheTimeLocaleForm) {
    // Locale and TZ are saved here and restored at the end, so later tests see the process as it
    // was.
    const char* previous = std::setlocale(LC_TIME, nullptr);
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_TIME, "C");
    setenv("TZ", "UTC0", 1);
    tzset();
    std::tm tm{};
    strptime("2026-06-09 14:03:05", "%Y-%m-%d %H:%M:%S", &tm);
    host.SetNow(std::chrono::system_clock::from_time_t(timegm(&tm)));
    // In the C locale and in UTC the form is day, full month name, year, " - ", then 24-hour time.
    EXPECT_EQ(log.Timestamp(), "09 June 2026 - 14:03:05");
    unsetenv("TZ");
    tzset();
    std::setlocale(LC_TIME, saved.c_str());
}

TEST_F(LogTest, TheLineAfterTheLimitPurgesTheOldestBlockWithNotesInTheFileOnly) {
    Attach();
    // Exactly kMaxLines entries, 8000 of them, fill the window without any purge.
    for (int i = 1; i <= CLogWindow::kMaxLines; ++i) log.Log(0, "line " + std::to_string(i));
    host.RunPending();
    EXPECT_EQ(view.logLines.size(), 8000u);
    EXPECT_EQ(ReadWholeFile(log.FilePath()).find("Purge"), std::string::npos);

    log.Log(0, "line 8001");
    host.RunPending();
    ASSERT_EQ(view.logLines.size(), 6001u);
    EXPECT_EQ(WindowEntry(view.logLines.front()), "line 2001");
    EXPECT_EQ(WindowEntry(view.logLines.back()), "line 8001");
    EXPECT_EQ(window.LineCount(), 6001);
    for (const auto& line : view.logLines) ASSERT_EQ(line.find("Purge"), std::string::npos);

    const auto lines = FileLines(log.FilePath());
    // The file has 8000 earlier entries, two purge notes and the new entry, which makes 8003
    // lines; the notes never reach the window.
    ASSERT_EQ(lines.size(), 8003u);
    // The window takes the line (and purges) before the file gets it.
    EXPECT_EQ(FileEntry(lines[8000]), "Purge Log Window content...");
    EXPECT_EQ(FileEntry(lines[8001]), "Purge Log Window done");
    EXPECT_EQ(FileEntry(lines[8002]), "line 8001");
}

TEST_F(LogTest, ClearEmptiesTheWindowAndRestartsTheCount) {
    Attach();
    log.Log(0, "one");
    // Clear also resets the window's own count, not just the view.
    window.Clear();
    EXPECT_TRUE(view.logLines.empty());
    EXPECT_EQ(window.LineCount(), 0);
}

// Built by hand with no fixture, so that DeliverPending can be called directly on this thread.
TEST(LogThreaded, WorkerEntriesReachTheWindowThroughPostsAndNeverInterleaveInTheFile) {
    CTempDir dir;
    CScriptedHost host;
    CRecordingView view;
    CLog log(dir.File("Tarvex.log"), [&host] { return host.Now(); });
    CLogWindow window(log, view);
    log.AttachWindow(&window);

    constexpr int kThreads = 4;
    constexpr int kEntries = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&log, t] {
            for (int i = 0; i < kEntries; ++i)
                log.Log(0, "thread " + std::to_string(t) + " entry " + std::to_string(i) + " " +
                               std::string(200, 'a' + t));
        });
    for (auto& worker : workers) worker.join();
    // Logging from the workers only queues window lines; the view changes only when this thread
    // delivers them.
    EXPECT_TRUE(view.logLines.empty()) << "a worker touched the view directly";
    log.DeliverPending();
    EXPECT_EQ(view.logLines.size(), static_cast<size_t>(kThreads * kEntries));

    const auto lines = FileLines(log.FilePath());
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEntries));
    for (const auto& line : lines) {
        const std::string entry = FileEntry(line);
        // entry[7] is the thread digit in "thread t entry i ...". The last 200 characters must all
        // be that thread's letter, so bytes mixed in from another writer would show.
        const int t = entry[7] - '0';
        ASSERT_EQ(entry.substr(entry.size() - 200), std::string(200, 'a' + t)) << line;
    }
}

}  // namespace

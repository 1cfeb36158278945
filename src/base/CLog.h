#pragma once

#include "base/CWindowQueue.h"
#include "base/Text.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CLogWindow;

// The operator's running account of the acquisition: each entry that passes
// the window log level goes to the log window and to the log file. Usable from
// any thread: the file is written at once by the caller (opened, appended and
// closed, so a crash loses nothing already logged); the window line of another
// thread waits in a queue that the window thread collects on its tick
// (DeliverPending), so that a box thread never has to wake it.
class CLog {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr int kMaxEntryLength = 1023;
    static constexpr int kDefaultLevel = 50;

    CLog(std::string filePath, Clock clock);

    const std::string& FilePath() const { return m_filePath; }

    // `LogWinLevel`: an entry of level L passes when the level is at least L.
    void SetLevel(int level) { m_level.store(level); }
    int Level() const { return m_level.load(); }

    // Publishes the log window: from now on passing entries are shown there.
    // Call it on the window thread: entries logged on that thread are shown at
    // once, in order with everything else the window shows; entries of other
    // threads wait for DeliverPending(). Passing nullptr withdraws the window
    // (the main window is going away) and drops what still waits.
    void AttachWindow(CLogWindow* window);

    void Log(int level, std::string_view text);
    // Window thread: shows the entries other threads logged since the last
    // call, in their order.
    void DeliverPending();
    // printf-style entry; does nothing while no log window is published.
    void LogF(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Straight to the file, whatever the level: banners and housekeeping notes.
    void LogFileF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogFileText(std::string_view text);

    // "%d %B %Y - %H:%M:%S" in the time locale chosen at start-up.
    std::string Timestamp() const;

private:
    void AppendToFile(std::string_view bytes) const;

    const std::string m_filePath;
    const Clock m_clock;
    std::atomic<int> m_level{kDefaultLevel};
    // Published together; read by any thread. The window thread changes them
    // only while no worker thread runs (initialisation and shutdown).
    std::atomic<CLogWindow*> m_window{nullptr};
    std::atomic<std::thread::id> m_windowThread{};
    CWindowQueue<std::string> m_pending;
};

// Makes one entry one line, escaped as EscapeLineBreaks() does; the result is
// cut to the longest entry the log keeps.
std::string EscapeLogText(std::string_view text);

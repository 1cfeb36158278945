#include "base/CLog.h"

#include "base/CFileDescriptor.h"
#include "base/CHost.h"
#include "base/CLogWindow.h"
#include "base/NoFollowFiles.h"
#include "base/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

std::string EscapeLogText(std::string_view text) {
    return EscapeLineBreaks(text, CLog::kMaxEntryLength);
}

CLog::CLog(std::string filePath, Clock clock)
    : m_filePath(std::move(filePath)), m_clock(std::move(clock)) {}

void CLog::AttachWindow(CLogWindow* window) {
    m_windowThread.store(std::this_thread::get_id());
    m_window.store(window);
    if (!window) m_pending.Clear();
}

void CLog::DeliverPending() {
    const std::vector<std::string> lines = m_pending.Take();
    CLogWindow* window = m_window.load();
    if (!window) return;
    for (const std::string& line : lines) window->Append(line);
}

void CLog::Log(int level, std::string_view text) {
    if (Level() < level) return;
    const std::string entry = EscapeLogText(text);
    if (CLogWindow* window = m_window.load()) {
        std::string line = Timestamp() + " " + entry;
        if (std::this_thread::get_id() == m_windowThread.load()) {
            window->Append(line);
        } else {
            m_pending.Push(std::move(line));
        }
    }
    LogFileText(entry);
}

void CLog::LogF(int level, const char* format, ...) {
    // Box threads log protocol notes for every line they read; an entry that
    // will not pass must not cost its formatting.
    if (!m_window.load() || Level() < level) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    Log(level, text);
}

void CLog::LogFileF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    LogFileText(text);
}

void CLog::LogFileText(std::string_view text) {
    if (text == "\n") {
        AppendToFile("\r\n");
        return;
    }
    std::string line = Timestamp();
    line += " : ";
    line += text;
    line += "\r\n";
    AppendToFile(line);
}

std::string CLog::Timestamp() const {
    const std::time_t now = std::chrono::system_clock::to_time_t(m_clock());
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    const size_t length = std::strftime(text, sizeof text, "%d %B %Y - %H:%M:%S", &local);
    return std::string(text, length);
}

void CLog::AppendToFile(std::string_view bytes) const {
    // One write of a whole line on an O_APPEND descriptor: lines written by
    // several threads never interleave, and nothing stays buffered in memory.
    // Never through a symbolic link: a log that is one is replaced by a file.
    const CFileDescriptor fd = OpenForAppendNoFollow(m_filePath, 0644);
    if (!fd.IsOpen()) return;  // the entry is lost for the file; the window still shows it
    int error = 0;
    WriteAll(fd.Get(), bytes, error);
}

/*
 * Checks at start-up whether the newest earlier incoming file in the log folder ends mid-line, and
 * logs a note if so. The last byte is read first; only a cut file is then read whole, its newlines
 * counted as the whole lines before the cut one.
 */
#include "detections/IncomingFileCheck.h"

#include "base/CFileDescriptor.h"
#include "base/CLog.h"
#include "base/Text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

std::optional<long long> WholeLinesBeforeCutLine(const std::string& path) {
    CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) return std::nullopt;
    const off_t size = ::lseek(file.Get(), 0, SEEK_END);
    char last = '\n';
    // Empty, unreadable or ending in '\n': no cut line; a failed lseek returning -1 is caught by
    // size <= 0.
    if (size <= 0 || ::pread(file.Get(), &last, 1, size - 1) != 1 || last == '\n')
        return std::nullopt;
    long long lines = 0;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(file.Get(), buffer, sizeof buffer, offset);
        // A signal-interrupted read is retried at the same offset; other errors or end of file
        // stop with the count so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        lines += std::count(buffer, buffer + n, '\n');
        offset += n;
    }
    return lines;
}

}  // namespace

std::optional<std::string> CutLineNote(const std::string& path) {
    const std::optional<long long> lines = WholeLinesBeforeCutLine(path);
    if (!lines) return std::nullopt;
    return " ends with a cut line: it holds " + std::to_string(*lines) + " whole line" +
           Plural(*lines, EPlural::UnlessOne) +
           " and the start of one, written when the program stopped";
}

void NoteCutPreviousIncomingFile(const std::string& logFolder, const std::string& current,
                                 CLog& log) {
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string currentName = fs::path(current).filename().string();
    std::string latestName;
    std::string latest;
    for (fs::directory_iterator it(logFolder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // 26 is the length of the dated name pattern; names of equal width compare in time order,
        // and the first match always beats the empty latestName.
        if (name.size() != 26 || !name.starts_with("Tarvex-") || !name.ends_with(".dat")) continue;
        if (name == currentName || name <= latestName) continue;
        latestName = name;
        latest = it->path().string();
    }
    if (latest.empty()) return;
    if (const std::optional<std::string> note = CutLineNote(latest))
        log.Log(0, "######## ## Previous detection file " + latest + *note);
}

/*
 * Reads a whole regular file into a string, holding at most maxBytes. A missing file reads as
 * empty; any other failure returns nothing, with the errno value in `error`.
 */
#include "base/FileBytes.h"

#include "base/CFileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::optional<std::string> ReadFileBytes(const std::string& path, int& error, size_t maxBytes) {
    CFileDescriptor file;
    do {
        // O_NONBLOCK: opening a FIFO must not wait for a writer.
        file = CFileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    } while (!file.IsOpen() && errno == EINTR);
    if (!file.IsOpen()) {
        error = errno;
        // `error` still holds ENOENT, so a caller can tell a missing file from an empty one.
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        error = errno;
        return std::nullopt;
    }
    // A FIFO or a device is refused with EINVAL and a directory with EISDIR; opening without
    // blocking lets a FIFO reach this check.
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return std::nullopt;
        }
        // End of file returns what was read; an empty file leaves `error` untouched.
        if (n == 0) return bytes;
        // Compared with the room left rather than the sum, so nothing overflows; with maxBytes
        // 100, 90 held and 20 read, 20 > 10 gives EFBIG.
        if (static_cast<size_t>(n) > maxBytes - bytes.size()) {
            error = EFBIG;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

#include "base/FileBytes.h"

#include "base/CFileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

std::optional<std::string> ReadFileBytes(const std::string& path, int& error) {
    CFileDescriptor file;
    do {
        file = CFileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    } while (!file.IsOpen() && errno == EINTR);
    if (!file.IsOpen()) {
        if (errno == ENOENT) return std::string();
        error = errno;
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
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

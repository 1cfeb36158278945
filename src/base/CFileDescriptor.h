#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

// Owns a POSIX file descriptor and closes it when it goes away.
class CFileDescriptor final {
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() { Close(); }
    CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept {
        if (this != &other) {
            Close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Gives the descriptor up to a new owner (fdopendir(), for one).
    int Release() { return std::exchange(m_fd, -1); }
    // Closes now and returns close()'s result: network file systems report
    // delayed write errors there. Not retried on EINTR, since Linux has freed
    // the descriptor by then and it may already be someone else's.
    int Close() {
        if (m_fd < 0) return 0;
        return ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd = -1;
};

// Writes all of `content`, going on after short writes and interrupted calls.
// On failure returns false with the reason in `error`.
inline bool WriteAll(int fd, std::string_view content, int& error) {
    const char* data = content.data();
    size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

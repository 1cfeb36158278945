/*
 * Reads lines from a file descriptor through one reusable buffer of kBufferSize bytes. Next looks
 * for a line feed among the pending bytes between m_begin and m_end. When none is there, it calls
 * Fill, which compacts those bytes to the front and reads more. Open must come first; it resets
 * the positions and flags, so a reader can be reused on another file.
 */
#include "import/CBoxFileReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kBufferSize = 256 * 1024;

}  // namespace

CBoxFileReader::CBoxFileReader() : m_buffer(kBufferSize) {}

bool CBoxFileReader::Open(const std::string& path) {
    m_file = CFileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    m_begin = m_end = 0;
    m_atEnd = m_failed = false;
    return m_file.IsOpen();
}

bool CBoxFileReader::Fill() {
    if (m_atEnd || !m_file.IsOpen()) return false;
    // Moving the pending bytes to the front frees the whole tail for read. Lines handed out
    // earlier point into this region, which is why a line stays valid only until the next call.
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    for (;;) {
        const ssize_t n = ::read(m_file.Get(), m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 is the end of the file and a negative one a failure. Both end reading;
        // Failed() tells them apart.
        if (n <= 0) {
            m_atEnd = true;
            m_failed = n < 0;
            return false;
        }
        m_end += static_cast<size_t>(n);
        return true;
    }
}

bool CBoxFileReader::Next(std::string_view& line, bool& overlong) {
    overlong = false;
    for (;;) {
        char* const start = m_buffer.data() + m_begin;
        const size_t available = m_end - m_begin;
        if (auto* feed = static_cast<char*>(std::memchr(start, '\n', available))) {
            const size_t length = static_cast<size_t>(feed - start);
            m_begin += length + 1;
            overlong = length > kMaxLine;
            line = std::string_view(start, overlong ? kMaxLine : length);
            return true;
        }
        // While no more than kMaxLine bytes are pending, the buffer, far larger than that, always
        // has room after compaction, so read never gets a zero-length request.
        if (available > kMaxLine) break;
        if (!Fill()) {
            if (m_begin == m_end) return false;
            // The last line of a file that does not end with a line feed.
            line = std::string_view(m_buffer.data() + m_begin, m_end - m_begin);
            m_begin = m_end;
            return true;
        }
    }
    // No line feed among more than kMaxLine characters: keep the head, then
    // drop everything up to the line feed that ends this line.
    std::memcpy(m_head, m_buffer.data() + m_begin, kMaxLine);
    // The head is copied out because the buffer is emptied and refilled while the tail is skipped.
    m_begin = m_end;
    for (;;) {
        const char* const start = m_buffer.data() + m_begin;
        if (auto* feed = static_cast<const char*>(std::memchr(start, '\n', m_end - m_begin))) {
            m_begin += static_cast<size_t>(feed - start) + 1;
            break;
        }
        m_begin = m_end;
        // The end of the file also ends the skip, and the cut line is still handed out.
        if (!Fill()) break;
    }
    overlong = true;
    line = std::string_view(m_head, kMaxLine);
    return true;
}

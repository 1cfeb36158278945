#include "link/CIncomingReader.h"

#include "link/CRaceAnswer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t kChunkBytes = 64 * 1024;
// Longer than any line the detection list writes; a longer one is no line of it.
constexpr size_t kMaxLineBytes = 4096;

// The sequence, detector, bib or chip and time text of one incoming line
// ("%d\t%s\t%s\t%d\t%s\t%d", its line end removed). False for anything else.
bool SplitLine(std::string_view line, int& sequence, std::string_view (&fields)[3]) {
    std::string_view parts[6];
    size_t count = 0;
    while (count < 6) {
        const size_t tab = line.find('\t');
        parts[count++] = line.substr(0, tab);
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    if (count != 6) return false;
    const auto [end, error] =
        std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), sequence);
    if (error != std::errc() || end != parts[0].data() + parts[0].size()) return false;
    fields[0] = parts[1];
    fields[1] = parts[2];
    fields[2] = parts[4];
    return true;
}

}  // namespace

bool CIncomingReader::Open(const std::shared_ptr<const std::string>& path) {
    if (m_file.IsOpen() && m_path == path) return true;
    m_buffer.clear();
    m_file = CFileDescriptor(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    m_path = m_file.IsOpen() ? path : nullptr;
    return m_file.IsOpen();
}

bool CIncomingReader::Chunk(int64_t offset, std::string_view& chunk) {
    if (offset >= m_bufferOffset &&
        offset < m_bufferOffset + static_cast<int64_t>(m_buffer.size())) {
        chunk = std::string_view(m_buffer).substr(static_cast<size_t>(offset - m_bufferOffset));
        if (chunk.find('\n') != std::string_view::npos) return true;
    }
    m_buffer.resize(kChunkBytes);
    ssize_t n = 0;
    do {
        n = ::pread(m_file.Get(), m_buffer.data(), m_buffer.size(), offset);
    } while (n < 0 && errno == EINTR);
    m_buffer.resize(n < 0 ? 0 : static_cast<size_t>(n));
    m_bufferOffset = offset;
    chunk = m_buffer;
    return n >= 0;
}

CIncomingReader::CResult CIncomingReader::Read(CCursor& cursor, size_t budget, std::string& out) {
    CResult result;
    if (!Open(cursor.path)) {
        result.unreadable = true;
        return result;
    }
    const size_t start = out.size();
    while (cursor.next <= cursor.last && out.size() - start < budget) {
        std::string_view chunk;
        if (!Chunk(cursor.offset, chunk)) {
            result.unreadable = true;
            return result;
        }
        const size_t before = chunk.size();
        while (cursor.next <= cursor.last && out.size() - start < budget) {
            const size_t feed = chunk.find('\n');
            if (feed == std::string_view::npos) break;
            std::string_view line = chunk.substr(0, feed);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            int sequence = 0;
            std::string_view fields[3];
            const bool valid = SplitLine(line, sequence, fields);
            // A line beyond the run means the rest of the run never reached
            // the file; the line itself is left for whoever holds it.
            if (valid && sequence > cursor.last) {
                result.missing += cursor.last - cursor.next + 1;
                cursor.next = cursor.last + 1;
                break;
            }
            chunk.remove_prefix(feed + 1);
            cursor.offset += static_cast<int64_t>(feed + 1);
            // A line before the one sought (its place was counted too far
            // back) is passed over.
            if (!valid || sequence < cursor.next) continue;
            result.missing += sequence - cursor.next;
            AppendAddKepClockCommand(out, fields[0], fields[1], fields[2]);
            out += "\r\n";
            ++result.commands;
            cursor.next = sequence + 1;
        }
        if (cursor.next > cursor.last || out.size() - start >= budget) break;
        if (chunk.size() == before) {
            // Not one whole line in a full chunk: no line of this file.
            if (chunk.size() >= kMaxLineBytes) {
                cursor.offset += static_cast<int64_t>(chunk.size());
                continue;
            }
            // The file ends before the run does: the rest is still to be written.
            if (cursor.next <= cursor.last) result.waiting = true;
            return result;
        }
    }
    return result;
}

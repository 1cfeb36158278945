#include "CBoxSimulatorImpl.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace std::chrono;

namespace {

// Lines are produced until this much waits for the link: large enough that a
// fast stream goes out in few system calls, small enough that an answer to a
// command never waits behind much.
constexpr size_t kBatchBytes = 64 * 1024;
// Box-file lines are written out once this much has gathered.
constexpr size_t kBoxFileBatch = 64 * 1024;
// Bytes already written are cut from the front of the buffer past this size.
constexpr size_t kCompactBytes = 256 * 1024;

void AppendNumber(std::string& out, int64_t value, int width) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value < 0 ? -value : value);
    const int length = static_cast<int>(result.ptr - digits);
    if (value < 0) out.push_back('-');
    for (int pad = length; pad < width; ++pad) out.push_back('0');
    out.append(digits, result.ptr);
}

}  // namespace

void CBoxSimulator::CImpl::FormatLocalDateTime(time_t seconds, char (&text)[32]) {
    tm local{};
    localtime_r(&seconds, &local);
    // Room for any int the calendar fields may hold, then cut to size: years
    // past 9999 do not happen on a box.
    char wide[80];
    std::snprintf(wide, sizeof wide, "%04d-%02d-%02d;%02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const size_t length = std::min(std::strlen(wide), sizeof text - 1);
    std::memcpy(text, wide, length);
    text[length] = '\0';
}

const char* CBoxSimulator::CImpl::DateTimeText(time_t seconds) {
    if (seconds != m_cachedSecond) {
        FormatLocalDateTime(seconds, m_cachedText);
        m_cachedSecond = seconds;
    }
    return m_cachedText;
}

void CBoxSimulator::CImpl::Append(const std::string& bytes, bool isDetection, int64_t streamIndex) {
    const uint64_t start = m_outBase + m_out.size();
    m_out += bytes;
    if (!isDetection && streamIndex < 0) return;
    size_t length = bytes.size();
    if (length > 0 && bytes[length - 1] == '\n') --length;
    if (length > 0 && bytes[length - 1] == '\r') --length;
    CLineRecord record;
    record.start = start;
    record.end = start + bytes.size();
    record.length = static_cast<uint32_t>(length);
    record.isDetection = isDetection;
    record.streamIndex = streamIndex;
    record.streamGeneration = m_seenGeneration;
    m_records.push_back(record);
    if (isDetection) ++m_detectionsInFlight;
}

steady_clock::time_point CBoxSimulator::CImpl::Generate(steady_clock::time_point now) {
    constexpr auto never = steady_clock::time_point::max();
    m_moreToGenerate = false;
    if (!m_pushing || !m_reading || m_paused || m_out.size() - m_outWritten >= kBatchBytes)
        return never;

    std::lock_guard lock(m_mutex);
    const CStream& stream = m_stream;
    const bool script = !stream.scriptLines.empty();
    const int64_t total = script             ? static_cast<int64_t>(stream.scriptLines.size())
                          : stream.count > 0 ? stream.count
                                             : std::numeric_limits<int64_t>::max();
    int64_t left = total - m_streamPosition;
    if (left <= 0) return never;
    // Never produce past the line after which the link is to drop: the bytes
    // of the next line must not reach the far side.
    if (m_dropAfter >= 0) left = std::min(left, m_dropAfter - m_detectionsInFlight);
    if (left <= 0) return never;
    const auto lineDue = [&](int64_t line) {
        return m_rateStart + duration_cast<steady_clock::duration>(
                                 duration<double>(static_cast<double>(line) / stream.rate));
    };
    const bool burst = m_burstLeft > 0;
    if (burst) {
        left = std::min(left, m_burstLeft);
    } else if (stream.rate > 0) {
        const double elapsed = duration<double>(now - m_rateStart).count();
        const int64_t due = static_cast<int64_t>(elapsed * stream.rate) + 1 - m_rateLines;
        if (due <= 0) return lineDue(m_rateLines);
        left = std::min(left, due);
    }

    const std::string head = m_options.boxId + ";" + m_options.chipPrefix + ";";
    const int chips = std::max(stream.chips, 1);
    std::string line;
    for (; left > 0 && m_out.size() - m_outWritten < kBatchBytes; --left) {
        const int64_t index = m_streamPosition++;
        ++m_rateLines;
        if (burst) --m_burstLeft;
        if (script) {
            const std::string& text = stream.scriptLines[static_cast<size_t>(index)];
            Append(text + "\r\n", HasDetectionFields(text), index);
            continue;
        }
        const int64_t ms = m_clock.BoxMs();
        const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        const uint64_t start = m_outBase + m_out.size();
        m_out += head;
        AppendNumber(m_out, stream.firstChip + index % chips, 6);
        m_out += ';';
        m_out += DateTimeText(static_cast<time_t>(seconds));
        m_out += '.';
        AppendNumber(m_out, ms - seconds * 1000, 3);
        m_out += ";1;0;0\r\n";
        const uint64_t end = m_outBase + m_out.size();
        m_records.push_back(CLineRecord{start, end, static_cast<uint32_t>(end - start - 2), true,
                                        index, m_seenGeneration});
        ++m_detectionsInFlight;
    }
    m_moreToGenerate = left > 0;
    if (burst && m_burstLeft == 0) {
        // The rate goes on from the burst's end, not behind it.
        m_rateStart = steady_clock::now();
        m_rateLines = 0;
    }
    if (stream.rate > 0 && m_streamPosition < total) return lineDue(m_rateLines);
    return never;
}

size_t CBoxSimulator::CImpl::CutPoint() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_cutNext) return std::string::npos;
    }
    // The first detection line not begun: one begun is on the wire already,
    // and a cable pulled now would cut the next.
    const uint64_t written = m_outBase + m_outWritten;
    for (const CLineRecord& record : m_records) {
        if (!record.isDetection || record.start < written) continue;
        return static_cast<size_t>(record.start - m_outBase) +
               std::max<size_t>(record.length / 2, 1);
    }
    return std::string::npos;
}

void CBoxSimulator::CImpl::WriteSome() {
    // With a drop pending, write no byte past the line that completes it; with
    // a cut pending, none past the half of the line to cut.
    const size_t cutAt = CutPoint();
    size_t end = std::min(m_out.size(), cutAt);
    bool dropNow = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_dropAfter == 0) {
            dropNow = true;
            end = m_outWritten;
        } else if (m_dropAfter > 0 && m_detectionsInFlight >= m_dropAfter) {
            int64_t seen = 0;
            for (const CLineRecord& record : m_records) {
                if (record.isDetection && ++seen == m_dropAfter) {
                    end = std::min(end, static_cast<size_t>(record.end - m_outBase));
                    break;
                }
            }
        }
    }
    bool failed = false;
    while (!dropNow && m_outWritten < end) {
        const char* data = m_out.data() + m_outWritten;
        const size_t size = end - m_outWritten;
        const ssize_t n = m_options.serial ? ::write(m_link.Get(), data, size)
                                           : ::send(m_link.Get(), data, size, MSG_NOSIGNAL);
        if (n > 0) {
            m_outWritten += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        failed = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }
    m_stalled = !dropNow && !failed && m_outWritten < end;
    Account(m_outBase + m_outWritten);
    {
        std::lock_guard lock(m_mutex);
        if (m_dropAfter == 0) {
            m_dropAfter = -1;
            dropNow = true;
            if (m_rebootAtDrop.exchange(false)) m_closeNext = 1;
        }
        if (cutAt != std::string::npos && m_outWritten >= cutAt) {
            m_cutNext = false;
            dropNow = true;
        }
    }
    if (dropNow || failed) {
        EndSession(dropNow ? EEnd::Dropped : EEnd::Gone);
        return;
    }

    // Keep the bytes of a line written only in part: it is accounted for once
    // its end is out.
    size_t keep = m_outWritten;
    if (!m_records.empty())
        keep = std::min(keep, static_cast<size_t>(m_records.front().start - m_outBase));
    if (keep == m_out.size()) {
        m_outBase += m_out.size();
        m_out.clear();
        m_outWritten = 0;
        FlushBoxFile();
    } else if (keep > kCompactBytes) {
        m_out.erase(0, keep);
        m_outBase += keep;
        m_outWritten -= keep;
    }
}

void CBoxSimulator::CImpl::Account(uint64_t writtenUpTo) {
    if (m_records.empty() || m_records.front().end > writtenUpTo) return;
    int64_t sent = 0;
    {
        std::lock_guard lock(m_mutex);
        while (!m_records.empty() && m_records.front().end <= writtenUpTo) {
            const CLineRecord record = m_records.front();
            m_records.pop_front();
            if (!record.isDetection) continue;
            const std::string_view line(m_out.data() + (record.start - m_outBase), record.length);
            if (m_options.recordSent) m_sent.emplace_back(line);
            if (m_boxFile.IsOpen()) {
                m_boxFileBuffer += line;
                m_boxFileBuffer += "\r\n";
            }
            ++sent;
            --m_detectionsInFlight;
            if (m_dropAfter > 0) --m_dropAfter;
        }
    }
    m_linesSent += sent;
    if (m_boxFileBuffer.size() >= kBoxFileBatch) FlushBoxFile();
}

void CBoxSimulator::CImpl::DiscardOutput() {
    m_outBase += m_out.size();
    m_out.clear();
    m_outWritten = 0;
    m_records.clear();
    m_detectionsInFlight = 0;
}

void CBoxSimulator::CImpl::FlushBoxFile() {
    if (!m_boxFile.IsOpen() || m_boxFileBuffer.empty()) return;
    int error = 0;
    // A simulator has nobody to tell; the lines are dropped as a full card
    // would drop them.
    WriteAll(m_boxFile.Get(), m_boxFileBuffer, error);
    m_boxFileBuffer.clear();
}

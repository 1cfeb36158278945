// The direct link's side of the detections: each recorded detection's
// command, and the detections held back in the incoming file while the race
// software does not keep up.
#include "link/CDirectLink.h"

#include "base/CLog.h"
#include "detections/CKepResult.h"
#include "link/CRaceAnswer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <span>
#include <vector>

namespace {

constexpr std::string_view kDetectionCommand = "AddKepClock(";

// Whole detection commands in `queued`, which begins at a command's start.
int64_t CountDetectionCommands(std::string_view queued) {
    int64_t count = 0;
    while (!queued.empty()) {
        if (queued.starts_with(kDetectionCommand)) ++count;
        const size_t feed = queued.find('\n');
        if (feed == std::string_view::npos) break;
        queued.remove_prefix(feed + 1);
    }
    return count;
}

}  // namespace

void CDirectLink::ForwardDetection(const CKepResult& record, const CIncomingLine& line) {
    ForwardGroup(std::span(&record, 1), std::span(&line, 1));
}

void CDirectLink::ForwardGroup(std::span<const CKepResult> records,
                               std::span<const CIncomingLine> lines) {
    if (records.empty() || !m_connected.load()) return;
    // One buffer per recording thread, the group's commands end to end and
    // where each ends: a group costs no allocation and one hold of the lock.
    thread_local std::string commands;
    thread_local std::vector<size_t> ends;
    commands.clear();
    ends.clear();
    for (const CKepResult& record : records) {
        AppendAddKepClockCommand(commands, record.detectorId, record.bibOrChip, record.timeText);
        commands += "\r\n";
        ends.push_back(commands.size());
    }
    char fellBehind[512] = "";
    {
        const std::lock_guard lock(m_outMutex);
        if (!m_connected.load()) return;
        if (m_held.empty() && m_out.size() + commands.size() <= m_queueBound) {
            m_out += commands;
        } else {
            // Command by command: those that still fit go out, and from the
            // first that does not, the rest of the group waits behind it.
            size_t begin = 0;
            for (size_t i = 0; i < records.size(); ++i) {
                const std::string_view command =
                    std::string_view(commands).substr(begin, ends[i] - begin);
                begin = ends[i];
                QueueLocked(command, lines[i], fellBehind);
            }
        }
    }
    if (fellBehind[0] != '\0') m_log.Log(0, fellBehind);
    if (m_writerIdle.exchange(false)) Wake();
}

void CDirectLink::QueueLocked(std::string_view command, const CIncomingLine& line,
                              char (&fellBehind)[512]) {
    if (m_held.empty() && m_out.size() + command.size() <= m_queueBound) {
        m_out += command;
        return;
    }
    if (m_held.empty()) {
        m_behindSince = std::chrono::steady_clock::now();
        m_behindMost = 0;
        m_heldTotal = 0;
        if (line.path)
            std::snprintf(fellBehind, sizeof fellBehind,
                          "## Direct connection to Pelorus-Pro: the race software is not "
                          "keeping up, %zu bytes of commands waiting; the next detections "
                          "wait in the detection file, from line %d",
                          m_out.size(), line.sequence);
        else
            std::snprintf(fellBehind, sizeof fellBehind,
                          "## Direct connection to Pelorus-Pro: the race software is not "
                          "keeping up, %zu bytes of commands waiting",
                          m_out.size());
    }
    HoldBack(command, line);
}

void CDirectLink::HoldBack(std::string_view command, const CIncomingLine& line) {
    ++m_heldCount;
    ++m_heldTotal;
    m_behindMost = std::max(m_behindMost, m_heldCount);
    m_behind.store(m_heldCount);
    if (line.path) {
        if (m_held.empty() || m_held.back().path != line.path) {
            m_held.emplace_back();
            m_held.back().path = line.path;
        }
        m_held.back().spans.Add(line.sequence, line.offset);
        ++m_held.back().count;
        return;
    }
    // No file holds it (none could be opened): it waits in memory, in its
    // place among the others.
    if (m_held.empty() || m_held.back().path) m_held.emplace_back();
    m_held.back().commands.append(command);
    ++m_held.back().count;
}

int64_t CDirectLink::DetectionsBehind() const { return m_behind.load(); }

bool CDirectLink::ReadBack() {
    const size_t budget = std::max<size_t>(m_queueBound / 2, 1);
    CIncomingReader::CCursor cursor;
    int first = 0;
    {
        const std::lock_guard lock(m_outMutex);
        if (m_held.empty() || m_out.size() >= budget) return true;
        CHeldRun& front = m_held.front();
        if (!front.path) {
            m_out += front.commands;
            m_heldCount -= front.count;
            m_held.pop_front();
        } else {
            cursor.path = front.path;
            front.spans.Front(first, cursor.last, cursor.offset);
            cursor.next = first;
        }
    }
    // Read outside the lock: recording threads go on meanwhile, and only
    // this thread ever takes lines off.
    std::string commands;
    CIncomingReader::CResult result;
    if (cursor.path) result = m_reader.Read(cursor, budget, commands);

    char caughtUp[256] = "";
    int64_t lost = 0;
    {
        const std::lock_guard lock(m_outMutex);
        if (cursor.path) {
            CHeldRun& front = m_held.front();
            m_out += commands;
            int64_t taken = cursor.next - first;
            if (result.unreadable) {
                // Nothing more of this file can be read: what it held is lost
                // to the race software, and said so.
                taken = front.count;
                lost = front.count - result.commands;
                m_held.pop_front();
            } else {
                lost = result.missing;
                front.spans.Taken(first, cursor.next - 1, cursor.offset);
                front.count -= taken;
                if (front.spans.Empty()) m_held.pop_front();
            }
            m_heldCount -= taken;
        }
        m_behind.store(m_heldCount);
        if (m_held.empty()) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::steady_clock::now() - m_behindSince);
            std::snprintf(caughtUp, sizeof caughtUp,
                          "+ Direct connection to Pelorus-Pro: caught up after %" PRId64
                          " s, %" PRId64 " detections sent late, at most %" PRId64
                          " waiting at once",
                          static_cast<int64_t>(seconds.count()), m_heldTotal, m_behindMost);
        }
    }
    if (lost > 0) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "######## ## Direct connection to Pelorus-Pro: %" PRId64
                      " detections not found in %s, not sent",
                      lost, cursor.path ? cursor.path->c_str() : "");
        m_log.Log(0, text);
    }
    if (caughtUp[0] != '\0') m_log.Log(0, caughtUp);
    return !result.waiting;
}

void CDirectLink::ReportUnsent() {
    // A command cut by the end of the connection was not received either.
    size_t from = m_sendOffset;
    while (from > 0 && m_sending[from - 1] != '\n') --from;
    int64_t unsent = CountDetectionCommands(std::string_view(m_sending).substr(from));
    {
        const std::lock_guard lock(m_outMutex);
        unsent += CountDetectionCommands(m_out) + m_heldCount;
    }
    if (unsent == 0) return;
    char text[256];
    std::snprintf(text, sizeof text,
                  "######## ## Direct connection to Pelorus-Pro: %" PRId64
                  " detections were not sent to the race software",
                  unsent);
    m_log.Log(0, text);
}

#include "detections/CDetectionList.h"

#include "base/CAtomicFile.h"
#include "base/CLog.h"
#include "base/NoFollowFiles.h"
#include "base/Text.h"
#include "detections/DetectionIdentifierSeam.h"
#include "detections/IncomingFileCheck.h"
#include "detections/KepLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace {

// A million detections must fit in 256 MB with their strings (short texts stay
// inside std::string, so no allocation per field).
static_assert(sizeof(CKepResult) <= 128);

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

constexpr const char* kIncomingFileWhat = "the incoming detection file";

// The last identifier handed out; 0 before the first.
std::atomic<uint32_t> g_lastIdentifier{0};

std::string ErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

CKepResult CDetectionList::MakeRecord(std::string_view bibOrChip, std::string_view detectorId,
                                      const CChrono& absoluteTime, const CChrono& raceTime,
                                      bool absoluteClock) {
    CKepResult record;
    record.bibOrChip = bibOrChip;
    record.timeText =
        absoluteClock ? KepLine::AbsoluteTime(absoluteTime) : raceTime.FormatHundredths();
    record.detectorId = detectorId;
    record.timeKind = absoluteClock ? 1 : 0;
    return record;
}

uint32_t NextDetectionIdentifier() {
    uint32_t last = g_lastIdentifier.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = last + 1;
        if (next == kAllOnes || next == 0) next = 1;
    } while (!g_lastIdentifier.compare_exchange_weak(last, next, std::memory_order_relaxed));
    return next;
}

void SetLastDetectionIdentifier(uint32_t value) { g_lastIdentifier.store(value); }

CDetectionList::CDetectionList(CLog& log)
    : m_log(log),
      m_write([](int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }),
      m_sync([this](int error) {
          m_log.Log(0, "######## ## Error syncing detection file " + IncomingFileName() + " : " +
                           ErrorText(error) +
                           " (detections are written but may not survive a power cut)");
      }) {}

void CDetectionList::SetDurable(bool durable) {
    const std::lock_guard lock(m_mutex);
    m_durable = durable;
}

void CDetectionList::SetFileSyncer(CIncomingFileSync::Syncer syncer) {
    m_sync.SetSyncer(std::move(syncer));
}

void CDetectionList::SetFileWriter(FileWriter writer) {
    const std::lock_guard lock(m_mutex);
    m_write = std::move(writer);
}

void CDetectionList::LogAlerts(const std::vector<std::string>& alerts) {
    for (const std::string& alert : alerts) m_log.Log(0, alert);
}

size_t CDetectionList::WriteWholeLines(std::string_view bytes, int& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = m_write(m_incomingFile.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (done < bytes.size()) {
        // A line begun but not ended would be glued to the next one written:
        // the file is cut back to its last whole line. Should that fail too,
        // the rest of that line is what gets written next, which ends it.
        const size_t lastEnd = bytes.substr(0, done).rfind('\n');
        const size_t whole = lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
        if (whole < done &&
            ::ftruncate(m_incomingFile.Get(), m_fileSize + static_cast<off_t>(whole)) == 0)
            done = whole;
    }
    m_fileSize += static_cast<off_t>(done);
    if (done > 0 && m_durable) m_sync.LinesWritten();
    return done;
}

void CDetectionList::WriteLinesLocked(std::string_view bytes, int lineCount,
                                      std::vector<std::string>& alerts) {
    if (m_waiting.empty()) {
        int error = 0;
        const size_t written = WriteWholeLines(bytes, error);
        if (written == bytes.size()) return;
        m_waiting.assign(bytes.substr(written));
        m_waitingLines =
            lineCount - static_cast<int>(std::count(bytes.begin(), bytes.begin() + written, '\n'));
        m_linesThatWaited = m_waitingLines;
        alerts.push_back("######## ## Error writing detection file " + m_incomingName + " : " +
                         ErrorText(error) +
                         " (detections are kept and written as soon as it can be written)");
        return;
    }
    // Behind the lines already waiting, so that the file keeps the list's order.
    m_waiting.append(bytes);
    m_waitingLines += lineCount;
    m_linesThatWaited += lineCount;
    FlushWaitingLocked(alerts);
}

bool CDetectionList::FlushWaitingLocked(std::vector<std::string>& alerts) {
    if (m_waiting.empty()) return true;
    if (!m_incomingFile.IsOpen()) return false;
    int error = 0;
    const size_t written = WriteWholeLines(m_waiting, error);
    m_waitingLines -=
        static_cast<int>(std::count(m_waiting.begin(), m_waiting.begin() + written, '\n'));
    m_waiting.erase(0, written);
    if (!m_waiting.empty()) return false;
    m_waitingLines = 0;
    alerts.push_back("######## + Detection file " + m_incomingName + " written again: " +
                     std::to_string(m_linesThatWaited) + " line" + Plural(m_linesThatWaited) +
                     " waited and " + (m_linesThatWaited > 1 ? "are" : "is") + " now in it");
    m_linesThatWaited = 0;
    return true;
}

void CDetectionList::AbandonWaitingLinesLocked(std::vector<std::string>& alerts) {
    if (m_waiting.empty()) return;
    if (!m_incomingFile.IsOpen()) {
        m_incomingFile = CFileDescriptor(
            ::open(m_incomingName.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
        if (m_incomingFile.IsOpen()) m_fileSize = ::lseek(m_incomingFile.Get(), 0, SEEK_END);
    }
    if (FlushWaitingLocked(alerts)) return;
    alerts.push_back("######## ## " + std::to_string(m_waitingLines) +
                     " detection line(s) could not be written to " + m_incomingName +
                     " (they stay in the list and in the detection file export)");
    m_waiting.clear();
    m_waitingLines = 0;
    m_linesThatWaited = 0;
}

void CDetectionList::RetryWaitingLines() {
    std::vector<std::string> alerts;
    {
        const std::lock_guard lock(m_mutex);
        FlushWaitingLocked(alerts);
    }
    LogAlerts(alerts);
}

int CDetectionList::WaitingLineCount() const {
    const std::lock_guard lock(m_mutex);
    return m_waitingLines;
}

void CDetectionList::AppendLocked(CKepResult& record, bool writeToFile, std::string& lines,
                                  CIncomingLine* place) {
    // Taken under the lock, identifiers grow along the list, which lets
    // Find() search it by halves.
    record.identifier = NextDetectionIdentifier();
    m_records.push_back(record);
    ++m_activeCount;
    if (!writeToFile || !m_incomingFile.IsOpen()) {
        if (place) *place = {};
        return;
    }
    const int sequence = static_cast<int>(m_records.size());
    // Where the line will stand: behind what the file holds, what waits to
    // be written to it and the lines before it in this group.
    if (place)
        *place = {m_incomingPath, sequence,
                  static_cast<int64_t>(m_fileSize) + static_cast<int64_t>(m_waiting.size()) +
                      static_cast<int64_t>(lines.size())};
    KepLine::CBuffer line;
    lines.append(line, KepLine::Format(line, sequence, record.detectorId, record.bibOrChip,
                                       record.timeText, record.timeKind != 0));
}

CKepResult CDetectionList::Add(std::string_view bibOrChip, std::string_view detectorId,
                               const CChrono& absoluteTime, const CChrono& raceTime,
                               bool absoluteClock, bool writeToFile, CIncomingLine* place) {
    CKepResult record = MakeRecord(bibOrChip, detectorId, absoluteTime, raceTime, absoluteClock);
    std::vector<std::string> alerts;
    {
        const std::lock_guard lock(m_mutex);
        // Formatted and written under the lock, in one call: the file's
        // lines follow the list's order, and a kill right after Add() leaves
        // the whole line in the file.
        m_groupLines.clear();
        AppendLocked(record, writeToFile, m_groupLines, place);
        if (!m_groupLines.empty()) WriteLinesLocked(m_groupLines, 1, alerts);
    }
    LogAlerts(alerts);
    return record;
}

void CDetectionList::AddGroup(std::span<CKepResult> records, std::span<CIncomingLine> places) {
    std::vector<std::string> alerts;
    {
        const std::lock_guard lock(m_mutex);
        m_groupLines.clear();
        for (size_t i = 0; i < records.size(); ++i)
            AppendLocked(records[i], true, m_groupLines, places.empty() ? nullptr : &places[i]);
        // One write for the group; should the disk take only a part of it,
        // WriteLinesLocked keeps whole lines in the file and the rest waits.
        if (!m_groupLines.empty())
            WriteLinesLocked(m_groupLines, static_cast<int>(records.size()), alerts);
    }
    LogAlerts(alerts);
}

int CDetectionList::Count() const {
    const std::lock_guard lock(m_mutex);
    return m_activeCount;
}

int CDetectionList::TotalCount() const {
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(m_records.size());
}

void CDetectionList::Clear() {
    const std::lock_guard lock(m_mutex);
    m_records.clear();
    m_activeCount = 0;
    ++m_generation;
}

void CDetectionList::SetActive(const CKepResult& record, bool active) {
    const std::lock_guard lock(m_mutex);
    // The list owns every record it handed out, so changing it is ours to do.
    auto& owned = const_cast<CKepResult&>(record);
    if ((owned.active != 0) != active) m_activeCount += active ? 1 : -1;
    owned.active = active ? 1 : 0;
}

const CKepResult* CDetectionList::Find(uint32_t identifier) const {
    const std::lock_guard lock(m_mutex);
    const auto found = FindLocked(identifier);
    return found != m_records.end() ? &*found : nullptr;
}

std::vector<const CKepResult*> CDetectionList::FindAll(
    std::span<const uint32_t> identifiers) const {
    std::vector<const CKepResult*> found;
    found.reserve(identifiers.size());
    const std::lock_guard lock(m_mutex);
    auto last = m_records.end();
    for (const uint32_t identifier : identifiers) {
        // Rows come in list order: the next record is almost always the one.
        if (last != m_records.end() && std::next(last) != m_records.end() &&
            std::next(last)->identifier == identifier && identifier != 0)
            ++last;
        else
            last = FindLocked(identifier);
        found.push_back(last != m_records.end() ? &*last : nullptr);
    }
    return found;
}

std::deque<CKepResult>::const_iterator CDetectionList::FindLocked(uint32_t identifier) const {
    if (m_records.empty() || identifier == 0) return m_records.end();
    // Identifiers grow along the list, except that past 0xFFFFFFFE they start
    // again from 1: the list is one or two ascending runs, the second one
    // below the first's start.
    const uint32_t first = m_records.front().identifier;
    const auto secondRun = std::partition_point(
        m_records.begin(), m_records.end(),
        [first](const CKepResult& record) { return record.identifier >= first; });
    const auto begin = identifier >= first ? m_records.begin() : secondRun;
    const auto end = identifier >= first ? secondRun : m_records.end();
    const auto found = std::lower_bound(
        begin, end, identifier,
        [](const CKepResult& record, uint32_t value) { return record.identifier < value; });
    return found != end && found->identifier == identifier ? found : m_records.end();
}

std::vector<CKepResult> CDetectionList::Last(size_t count) const {
    std::vector<CKepResult> last;
    last.reserve(count);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto record = m_records.rbegin(); record != m_records.rend() && last.size() < count;
         ++record)
        if (record->active) last.push_back(*record);
    return last;
}

void CDetectionList::Walk(const std::function<void(const CKepResult&)>& visit) const {
    const std::lock_guard lock(m_mutex);
    for (const CKepResult& record : m_records) visit(record);
}

size_t CDetectionList::WalkRange(size_t first, size_t count,
                                 const std::function<void(const CKepResult&)>& visit,
                                 uint64_t& generation) const {
    const std::lock_guard lock(m_mutex);
    generation = m_generation;
    if (first >= m_records.size()) return 0;
    const size_t end = first + std::min(count, m_records.size() - first);
    for (size_t i = first; i < end; ++i) visit(m_records[i]);
    return end - first;
}

bool CDetectionList::WriteDetectionFile(const std::string& path) const {
    std::string content;
    {
        const std::lock_guard lock(m_mutex);
        int sequence = 0;
        for (const CKepResult& record : m_records) {
            if (!record.active) continue;
            KepLine::Append(content, ++sequence, record.detectorId, record.bibOrChip,
                            record.timeText, record.timeKind != 0);
        }
    }
    // Through a temporary file and a rename: an export that fails half-way
    // (disk full, kill) leaves the previous detection file whole.
    return CAtomicFile::Replace(path, content, 0644);
}

void CDetectionList::EndCutLineLocked(std::vector<std::string>& alerts) {
    if (m_fileSize <= 0) return;
    const std::optional<std::string> note = CutLineNote(m_incomingName);
    if (!note) return;
    alerts.push_back("######## ## Detection file " + m_incomingName + *note);
    // Its line end alone, so that the next detection keeps a line of its own.
    WriteLinesLocked("\r\n", 1, alerts);
}

void CDetectionList::OpenIncomingFile(const std::string& path) {
    bool failed = false;
    std::vector<std::string> alerts;
    {
        const std::lock_guard lock(m_mutex);
        if (m_incomingFile.IsOpen() && m_incomingName == path) return;
        if (m_incomingName != path) AbandonWaitingLinesLocked(alerts);
        m_incomingFile.Close();
        // Opened readable too: should the file be removed under us, what it
        // holds is copied from here into the next one.
        bool replacedLink = false;
        m_incomingFile = OpenForAppendNoFollow(path, 0644, &replacedLink);
        if (replacedLink)
            alerts.push_back("### " + path +
                             " was a symbolic link: replaced by a file of its own, the file it "
                             "named is left as it was");
        failed = !m_incomingFile.IsOpen();
        m_fileSize = failed ? 0 : ::lseek(m_incomingFile.Get(), 0, SEEK_END);
        if (m_fileSize < 0) m_fileSize = 0;
        if (m_incomingName != path)
            m_incomingOwnFile = COwnFiles::Register(path, kIncomingFileWhat);
        m_incomingName = path;
        m_incomingPath = std::make_shared<const std::string>(path);
        if (!failed) EndCutLineLocked(alerts);
        m_sync.Watch(CFileDescriptor(
            !failed && m_durable ? ::fcntl(m_incomingFile.Get(), F_DUPFD_CLOEXEC, 0) : -1));
    }
    LogAlerts(alerts);
    m_log.Log(0, "Opening detection file : " + path);
    if (failed) m_log.Log(0, "Error opening detection file : " + path);
    // Lines that waited for this same file (closed while the disk was full).
    RetryWaitingLines();
}

void CDetectionList::CloseIncomingFile() {
    std::vector<std::string> alerts;
    {
        const std::lock_guard lock(m_mutex);
        // A last try; lines still waiting stay for this file's next opening.
        if (!FlushWaitingLocked(alerts))
            alerts.push_back("######## ## " + std::to_string(m_waitingLines) +
                             " detection line(s) still wait to be written to " + m_incomingName);
        m_incomingFile.Close();
        m_sync.Watch(CFileDescriptor());
    }
    LogAlerts(alerts);
}

std::optional<std::string> CDetectionList::IncomingFileLost() const {
    std::string name;
    struct stat open {};
    {
        const std::lock_guard lock(m_mutex);
        if (!m_incomingFile.IsOpen() || ::fstat(m_incomingFile.Get(), &open) != 0)
            return std::nullopt;
        name = m_incomingName;
    }
    // The name is looked up without the lock: box threads never wait on the
    // file system for this check.
    struct stat named {};
    if (::stat(name.c_str(), &named) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::optional<std::string>("removed")
                                                   : std::nullopt;
    if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) return "replaced";
    return std::nullopt;
}

bool CDetectionList::ContinueIncomingFileIn(const std::string& path, std::string& error) {
    CFileDescriptor fresh(
        ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fresh.IsOpen()) {
        error = ErrorText(errno);
        return false;
    }
    const std::lock_guard lock(m_mutex);
    off_t copied = 0;
    if (m_incomingFile.IsOpen()) {
        // Under the lock, so that no line is written between the copy and
        // the switch: a rare event, and the file of one run is small.
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::pread(m_incomingFile.Get(), buffer, sizeof buffer, copied);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) break;
            int writeError = 0;
            if (n < 0 || !WriteAll(fresh.Get(), std::string_view(buffer, n), writeError)) {
                error = ErrorText(n < 0 ? errno : writeError);
                fresh.Close();
                ::unlink(path.c_str());
                return false;
            }
            copied += n;
        }
    }
    m_incomingFile = std::move(fresh);
    m_fileSize = copied;
    m_incomingName = path;
    m_incomingPath = std::make_shared<const std::string>(path);
    m_incomingOwnFile = COwnFiles::Register(path, kIncomingFileWhat);
    m_sync.Watch(
        CFileDescriptor(m_durable ? ::fcntl(m_incomingFile.Get(), F_DUPFD_CLOEXEC, 0) : -1));
    if (copied > 0 && m_durable) m_sync.LinesWritten();
    return true;
}

std::string CDetectionList::IncomingFileName() const {
    const std::lock_guard lock(m_mutex);
    return m_incomingName;
}

bool CDetectionList::IsIncomingFileOpen() const {
    const std::lock_guard lock(m_mutex);
    return m_incomingFile.IsOpen();
}

void CDetectionList::AddUnmirrored(std::vector<CKepResult> records) {
    const std::lock_guard lock(m_mutex);
    for (CKepResult& record : records) {
        record.identifier = NextDetectionIdentifier();
        m_records.push_back(std::move(record));
    }
    m_activeCount += static_cast<int>(records.size());
}

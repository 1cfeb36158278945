#include "detections/CDetectionList.h"

#include "base/CAtomicFile.h"
#include "base/CLog.h"
#include "detections/DetectionIdentifierSeam.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace {

// A million detections must fit in 256 MB with their strings (short texts stay
// inside std::string, so no allocation per field).
static_assert(sizeof(CKepResult) <= 128);

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// The last identifier handed out; 0 before the first.
std::atomic<uint32_t> g_lastIdentifier{0};

// A line of the detection files holds two texts that come from outside (a box's
// chip, a detector typed by the operator). Capping them bounds the line, so it
// is formatted on the stack and written with one call.
constexpr int kMaxFieldLength = 255;
constexpr int kMaxTimeLength = 63;
constexpr size_t kLineBufferSize = 3 * 12 + 2 * kMaxFieldLength + kMaxTimeLength + 16;

// A tab or a line break inside a field would split the line for every reader
// of the file; it is written as a blank (the record keeps its text).
std::string_view FieldForFile(std::string_view text, char (&buffer)[kMaxFieldLength + 1]) {
    const size_t length = std::min(text.size(), static_cast<size_t>(kMaxFieldLength));
    if (text.substr(0, length).find_first_of("\t\r\n") == std::string_view::npos)
        return text.substr(0, length);
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        buffer[i] = (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    }
    return std::string_view(buffer, length);
}

// "%d\t%s\t%s\t%d\t%s\t%d\r\n" into `line`; returns its length. Written by
// hand: this runs for every detection recorded, under the list's lock.
size_t FormatLine(char (&line)[kLineBufferSize], int sequence, std::string_view detectorId,
                  std::string_view bibOrChip, std::string_view timeText, int kind) {
    char detectorBuffer[kMaxFieldLength + 1];
    char bibBuffer[kMaxFieldLength + 1];
    char timeBuffer[kMaxFieldLength + 1];
    const std::string_view detector = FieldForFile(detectorId, detectorBuffer);
    const std::string_view bib = FieldForFile(bibOrChip, bibBuffer);
    const std::string_view time = FieldForFile(timeText, timeBuffer).substr(0, kMaxTimeLength);
    char* const end = line + sizeof line;
    char* out = std::to_chars(line, end, sequence).ptr;
    const auto put = [&out](std::string_view text) {
        *out++ = '\t';
        out = std::copy(text.begin(), text.end(), out);
    };
    put(detector);
    put(bib);
    put("1");
    put(time);
    *out++ = '\t';
    out = std::to_chars(out, end, kind).ptr;
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<size_t>(out - line);
}

void AppendLine(std::string& out, int sequence, std::string_view detectorId,
                std::string_view bibOrChip, std::string_view timeText, int kind) {
    char line[kLineBufferSize];
    out.append(line, FormatLine(line, sequence, detectorId, bibOrChip, timeText, kind));
}

std::string TimeText(const CChrono& absoluteTime, const CChrono& raceTime, bool absoluteClock) {
    if (!absoluteClock) return raceTime.FormatHundredths();
    // The hundredths as a whole number, unpadded: 5 hundredths give ".5", so
    // the digits after the point count hundredths; they are no decimal
    // fraction.
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%ld", static_cast<long>(absoluteTime.Seconds()),
                  static_cast<long>(absoluteTime.Milliseconds() / 10));
    return text;
}

CKepResult MakeRecord(std::string_view bibOrChip, std::string_view detectorId,
                      const CChrono& absoluteTime, const CChrono& raceTime, bool absoluteClock) {
    CKepResult record;
    record.bibOrChip = bibOrChip;
    record.timeText = TimeText(absoluteTime, raceTime, absoluteClock);
    record.detectorId = detectorId;
    record.timeKind = absoluteClock ? 1 : 0;
    return record;
}

std::string ErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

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

CDetectionList::CDetectionList(CLog& log) : m_log(log) {}

CKepResult CDetectionList::Add(std::string_view bibOrChip, std::string_view detectorId,
                               const CChrono& absoluteTime, const CChrono& raceTime,
                               bool absoluteClock, bool writeToFile) {
    CKepResult record = MakeRecord(bibOrChip, detectorId, absoluteTime, raceTime, absoluteClock);
    std::string alert;
    CKepResult copy;
    {
        const std::lock_guard lock(m_mutex);
        // Taken under the lock, identifiers grow along the list, which lets
        // Find() search it by halves.
        record.identifier = NextDetectionIdentifier();
        const CKepResult* added = &m_records.emplace_back(std::move(record));
        copy = *added;
        ++m_activeCount;
        if (writeToFile && m_incomingFile.IsOpen()) {
            // Formatted and written under the lock, in one call: the file's
            // lines follow the list's order, and a kill right after Add()
            // leaves the whole line in the file.
            char line[kLineBufferSize];
            const size_t length =
                FormatLine(line, static_cast<int>(m_records.size()), added->detectorId,
                           added->bibOrChip, added->timeText, absoluteClock ? 2 : 1);
            int error = 0;
            if (!WriteAll(m_incomingFile.Get(), std::string_view(line, length), error) &&
                !m_writeErrorLogged) {
                // Once per file: a full disk would otherwise log every passage.
                m_writeErrorLogged = true;
                alert = "######## ## Error writing detection file " + m_incomingName + " : " +
                        ErrorText(error);
            }
        }
    }
    if (!alert.empty()) m_log.Log(0, alert);
    return copy;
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
    if (m_records.empty() || identifier == 0) return nullptr;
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
    return found != end && found->identifier == identifier ? &*found : nullptr;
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

bool CDetectionList::WriteDetectionFile(const std::string& path) const {
    std::string content;
    {
        const std::lock_guard lock(m_mutex);
        int sequence = 0;
        for (const CKepResult& record : m_records) {
            if (!record.active) continue;
            AppendLine(content, ++sequence, record.detectorId, record.bibOrChip, record.timeText,
                       record.timeKind ? 2 : 1);
        }
    }
    // Through a temporary file and a rename: an export that fails half-way
    // (disk full, kill) leaves the previous detection file whole.
    return CAtomicFile::Replace(path, content, 0644);
}

void CDetectionList::OpenIncomingFile(const std::string& path) {
    bool failed = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_incomingFile.IsOpen() && m_incomingName == path) return;
        m_incomingFile.Close();
        m_incomingFile =
            CFileDescriptor(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
        failed = !m_incomingFile.IsOpen();
        m_incomingName = path;
        m_writeErrorLogged = false;
    }
    m_log.Log(0, "Opening detection file : " + path);
    if (failed) m_log.Log(0, "Error opening detection file : " + path);
}

void CDetectionList::CloseIncomingFile() {
    const std::lock_guard lock(m_mutex);
    m_incomingFile.Close();
}

std::string CDetectionList::IncomingFileName() const {
    const std::lock_guard lock(m_mutex);
    return m_incomingName;
}

bool CDetectionList::IsIncomingFileOpen() const {
    const std::lock_guard lock(m_mutex);
    return m_incomingFile.IsOpen();
}

void CDetectionList::ImportBatch(const std::vector<CBatchDetection>& items,
                                 std::string_view detectorId, bool absoluteClock) {
    // Records are made before the lock is taken: box threads keep recording
    // while a large import is prepared.
    std::vector<CKepResult> records;
    records.reserve(items.size());
    for (const CBatchDetection& item : items)
        records.push_back(MakeRecord(item.bibOrChip, detectorId, item.absoluteTime, item.timeOfDay,
                                     absoluteClock));
    const std::lock_guard lock(m_mutex);
    for (CKepResult& record : records) {
        record.identifier = NextDetectionIdentifier();
        m_records.push_back(std::move(record));
    }
    m_activeCount += static_cast<int>(records.size());
}

bool CDetectionList::SaveBatch(const std::string& path, const std::vector<CBatchDetection>& items,
                               std::string_view detectorId, bool absoluteClock) {
    std::string content;
    int sequence = 0;
    for (const CBatchDetection& item : items)
        AppendLine(content, ++sequence, detectorId, item.bibOrChip,
                   item.timeOfDay.FormatHundredths(), absoluteClock ? 2 : 1);
    CFileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!file.IsOpen()) return false;
    int error = 0;
    if (!WriteAll(file.Get(), content, error)) return false;
    return file.Close() == 0;
}

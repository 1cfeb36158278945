#include "export/CLineWriters.h"

#include "base/CFileDescriptor.h"
#include "base/COwnFiles.h"
#include "detections/KepLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace LineWriters {

namespace {

std::atomic<unsigned> g_tempCounter{0};

}  // namespace

std::string DetectionLines(const CWorkRefs& list, const std::string& detectorId) {
    std::string out;
    out.reserve(list.size() * (detectorId.size() + 32));
    int number = 0;
    for (const CWorkResult* record : list)
        KepLine::Append(out, ++number, detectorId, record->bibOrChip, record->timeText,
                        record->timeKind != 0);
    return out;
}

std::string PassageLines(const CWorkRefs& list, const std::string& detectorId,
                         const CChrono& handicap, bool logica) {
    std::string out;
    out.reserve(list.size() * (detectorId.size() + 32) + 64);
    if (logica) out += "dossard\ttemps\tcommentaire\r\ndossard\tperformancen\tcommentaire\r\n";
    int number = 0;
    for (const CWorkResult* record : list) {
        const CChrono passage = CChrono::Difference(record->time, handicap);
        ++number;
        if (logica) {
            out += record->bibOrChip;
            out += '\t';
            out += passage.FormatCompact();
            out += "\t\r\n";
        } else {
            KepLine::Append(out, number, detectorId, record->bibOrChip, passage.FormatHundredths(),
                            record->timeKind != 0);
        }
    }
    return out;
}

bool WriteFile(const std::string& path, const std::string& content, std::string* error) {
    if (const std::optional<std::string> refusal = COwnFiles::Refusal(path)) {
        if (error) *error = *refusal;
        return false;
    }
    // Unlike the configuration, these files are made again from the
    // detection list at every export: a reader must never see half a file,
    // but waiting for the disk (fsync) at each of tens of files would hold
    // the export for nothing.
    const size_t slash = path.rfind('/');
    const std::string temp =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." +
        path.substr(slash == std::string::npos ? 0 : slash + 1) + "." + std::to_string(::getpid()) +
        "." + std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
    CFileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    int err = 0;
    const bool created = fd.IsOpen();
    bool ok = created;
    if (!ok) err = errno;
    if (ok && !WriteAll(fd.Get(), content, err)) ok = false;
    if (ok && fd.Close() != 0) {
        err = errno;
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        fd.Close();
        if (created) ::unlink(temp.c_str());
        if (error) *error = "cannot write " + path + ": " + std::strerror(err);
    }
    return ok;
}

}  // namespace LineWriters

#include "export/CLineWriters.h"

#include "base/CAtomicFile.h"
#include "base/COwnFiles.h"
#include "detections/KepLine.h"

#include <cstring>

namespace LineWriters {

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
    CAtomicFile file(path, 0644, CAtomicFile::EMode::KeepExisting, CAtomicFile::EFlush::Skip);
    if (file.Write(content) && file.Commit()) return true;
    if (error) *error = "cannot write " + path + ": " + std::strerror(file.Errno());
    return false;
}

}  // namespace LineWriters

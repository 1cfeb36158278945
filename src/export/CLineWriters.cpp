#include "export/CLineWriters.h"

#include "base/CAtomicFile.h"

namespace LineWriters {

namespace {

void AppendLine(std::string& out, int number, const std::string& detectorId,
                const std::string& bib, const std::string& time, int timeKind) {
    out += std::to_string(number);
    out += '\t';
    out += detectorId;
    out += '\t';
    out += bib;
    out += "\t1\t";
    out += time;
    out += timeKind != 0 ? "\t2\r\n" : "\t1\r\n";
}

}  // namespace

std::string DetectionLines(const CWorkRefs& list, const std::string& detectorId) {
    std::string out;
    out.reserve(list.size() * (detectorId.size() + 32));
    int number = 0;
    for (const CWorkResult* record : list)
        AppendLine(out, ++number, detectorId, record->bibOrChip, record->timeText,
                   record->timeKind);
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
            AppendLine(out, number, detectorId, record->bibOrChip, passage.FormatHundredths(),
                       record->timeKind);
        }
    }
    return out;
}

bool WriteFile(const std::string& path, const std::string& content, std::string* error) {
    return CAtomicFile::Replace(path, content, 0644, error);
}

}  // namespace LineWriters

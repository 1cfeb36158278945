/*
 * Writes out the chosen detections of a box-file import in one of two ways. Merge builds every
 * record first and hands the whole batch to the detection list in one call. Save builds KEP text
 * lines, on top of the file's current content unless it is replacing, and swaps the file in
 * through an atomic replace.
 */
#include "application/CImportBatch.h"

#include "base/CAtomicFile.h"
#include "base/FileBytes.h"
#include "detections/CDetectionList.h"
#include "detections/KepLine.h"

#include <optional>

void CImportBatch::Merge(const std::vector<CBatchDetection>& items, CDetectionList& detections,
                         std::string_view detectorId, bool absoluteClock) {
    // Records are made before the list's lock is taken: box threads keep
    // recording while a large import is prepared.
    std::vector<CKepResult> records;
    records.reserve(items.size());
    for (const CBatchDetection& item : items)
        records.push_back(CDetectionList::MakeRecord(item.bibOrChip, detectorId, item.absoluteTime,
                                                     item.timeOfDay, absoluteClock));
    // A single call for the whole batch, so the list's lock is taken once per batch rather than
    // once per detection.
    detections.AddUnmirrored(std::move(records));
}

bool CImportBatch::Save(const std::string& path, const std::vector<CBatchDetection>& items,
                        std::string_view detectorId, bool absoluteClock, bool replaceExisting) {
    std::string content;
    // To append, the current content is read first. A failed read returns false before anything is
    // written.
    if (!replaceExisting) {
        int error = 0;
        std::optional<std::string> existing = ReadFileBytes(path, error);
        if (!existing) return false;
        content = std::move(*existing);
    }
    // Numbering starts at 1 on every call, even when lines are appended after existing ones.
    int sequence = 0;
    for (const CBatchDetection& item : items)
        KepLine::Append(content, ++sequence, detectorId, item.bibOrChip,
                        item.timeOfDay.FormatHundredths(), absoluteClock);
    // The new file gets mode 0644: owner read and write, everyone else read.
    return CAtomicFile::Replace(path, content, 0644);
}

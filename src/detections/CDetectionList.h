#pragma once

#include "base/CChrono.h"
#include "base/CFileDescriptor.h"
#include "detections/CKepResult.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CLog;

// One detection chosen in a box-file import, its day correction already added.
struct CBatchDetection {
    std::string bibOrChip;
    CChrono timeOfDay;
    CChrono absoluteTime;
};

// Every passage recorded in this run, in the order of recording, mirrored line
// by line into the append-only incoming detection file so that no recorded
// time is lost if the program stops.
//
// Threads: box threads add while the window thread counts, walks, removes,
// exports and resets. One lock guards the records and the incoming file, so
// the file's lines are in list order and each is on disk (written, not
// fsynced) before Add() returns. Records never move: a pointer from Find()
// stays valid until Clear(). Add() hands back a copy, since a box thread may
// still use it while the window thread resets the list.
class CDetectionList final {
public:
    explicit CDetectionList(CLog& log);
    CDetectionList(const CDetectionList&) = delete;
    CDetectionList& operator=(const CDetectionList&) = delete;

    // Records one passage. The time text is the race time ("HH:MM:SS.hh"), or
    // with `absoluteClock` the absolute value as "%ld.%ld" (seconds, then
    // milliseconds / 10, unpadded). With `writeToFile` and an open incoming
    // file, appends its line ("%d\t%s\t%s\t%d\t%s\t%d\r\n": the number of
    // records now in the list, detector, bib or chip, 1, time text, 1 or 2)
    // with one write before returning.
    CKepResult Add(std::string_view bibOrChip, std::string_view detectorId,
                          const CChrono& absoluteTime, const CChrono& raceTime, bool absoluteClock,
                          bool writeToFile);

    // Active records.
    int Count() const;
    // Every record, removed ones included.
    int TotalCount() const;
    void Clear();
    void SetActive(const CKepResult& record, bool active);
    // The record with this identifier, or nullptr when the list no longer
    // holds it. Window thread only: the pointer stays valid until Clear(),
    // which only that thread calls.
    const CKepResult* Find(uint32_t identifier) const;
    // Copies of the `count` last active records, newest first: the lock is
    // held for those copies only.
    std::vector<CKepResult> Last(size_t count) const;
    // Calls `visit` for every record in list order, under the lock.
    void Walk(const std::function<void(const CKepResult&)>& visit) const;

    // Replaces the file at `path` with one line per active record, numbered
    // from 1. False when it cannot be written.
    bool WriteDetectionFile(const std::string& path) const;

    // Opens `path` for appending, unless it is the file already open. Logs
    // "Opening detection file : %s", and "Error opening detection file : %s"
    // when the open fails; the name is remembered either way.
    void OpenIncomingFile(const std::string& path);
    void CloseIncomingFile();
    std::string IncomingFileName() const;
    bool IsIncomingFileOpen() const;

    // The box-file import's merge: adds every item without writing the
    // incoming file (imported detections are neither mirrored, sent nor shown).
    void ImportBatch(const std::vector<CBatchDetection>& items, std::string_view detectorId,
                     bool absoluteClock);
    // The box-file import's save: appends one line per item to `path`,
    // numbered from 1, with the time of day "HH:MM:SS.hh" and the time kind 2
    // with the absolute clock, else 1. False when the file cannot be written.
    static bool SaveBatch(const std::string& path, const std::vector<CBatchDetection>& items,
                          std::string_view detectorId, bool absoluteClock);

private:
    CLog& m_log;
    mutable std::mutex m_mutex;
    std::deque<CKepResult> m_records;
    int m_activeCount = 0;
    CFileDescriptor m_incomingFile;
    std::string m_incomingName;
    // A failed write is reported once per opened file, not once per passage.
    bool m_writeErrorLogged = false;
};

// The next record identifier of the process: counts from 1, skipping 0 and
// 0xFFFFFFFF when it wraps.
uint32_t NextDetectionIdentifier();

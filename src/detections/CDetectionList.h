#pragma once

#include "base/CChrono.h"
#include "base/CFileDescriptor.h"
#include "base/COwnFiles.h"
#include "detections/CDetectionForwarder.h"
#include "detections/CIncomingFileSync.h"
#include "detections/CKepResult.h"

#include <sys/types.h>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CLog;

// Every passage recorded in this run, in the order of recording, mirrored line
// by line into the append-only incoming detection file so that no recorded
// time is lost if the program stops.
//
// Threads: box threads add while the window thread counts, walks, removes,
// exports and resets. One lock guards the records and the incoming file, so
// the file's lines are in list order and each is in the file (the page cache)
// before Add() or AddGroup() returns. Durable, the file is also synced to the disk in groups
// (CIncomingFileSync): what is forwarded or shown runs ahead of the disk by at
// most the group in progress. Records never move: a pointer from Find()
// stays valid until Clear(). Add() hands back a copy, since a box thread may
// still use it while the window thread resets the list.
//
// A write that fails (a full disk) never leaves part of a line in the file:
// the file is cut back to its last whole line, and the lines that could not
// be written wait in memory, in order, until the next Add() or
// RetryWaitingLines() finds the disk accepting them again. Both changes are
// alerted in the log, the second with the number of lines that waited.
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
    // with one write before returning. `place`, when given, receives where
    // that line stands in the file (no path when no file is open).
    CKepResult Add(std::string_view bibOrChip, std::string_view detectorId,
                   const CChrono& absoluteTime, const CChrono& raceTime, bool absoluteClock,
                   bool writeToFile, CIncomingLine* place = nullptr);

    // Records passages that came together (the detections of one read from a
    // box) as Add() would one by one, writing to the incoming file, but in
    // one hold of the lock, their lines written with one write: at a burst
    // the write per line was most of a passage's cost. Each record (made by
    // MakeRecord()) gets its identifier; `places`, when not empty (as many as
    // `records`), receive where each line stands in the file (no path when
    // no file is open).
    void AddGroup(std::span<CKepResult> records, std::span<CIncomingLine> places = {});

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
    // Find() for each identifier, in one hold of the lock: a tick's worth of
    // rows, looked up one lock at a time, kept the box threads waiting on the
    // window thread at every row. Identifiers in list order cost one step
    // each. Window thread only, like Find().
    std::vector<const CKepResult*> FindAll(std::span<const uint32_t> identifiers) const;
    // Copies of the `count` last active records, newest first: the lock is
    // held for those copies only.
    std::vector<CKepResult> Last(size_t count) const;
    // Calls `visit` for every record in list order, under the lock.
    void Walk(const std::function<void(const CKepResult&)>& visit) const;
    // Calls `visit` for at most `count` records from position `first` on,
    // under the lock, and returns how many it visited. A long copy taken in
    // such pieces holds box threads for one piece at a time. `generation`
    // receives the number of resets so far: when it changes between pieces,
    // the list was cleared meanwhile and positions start again from 0.
    size_t WalkRange(size_t first, size_t count,
                     const std::function<void(const CKepResult&)>& visit,
                     uint64_t& generation) const;

    // Replaces the file at `path` with one line per active record, numbered
    // from 1. False when it cannot be written.
    bool WriteDetectionFile(const std::string& path) const;

    // Opens `path` for appending, unless it is the file already open. Logs
    // "Opening detection file : %s", and "Error opening detection file : %s"
    // when the open fails; the name is remembered either way.
    // Lines still waiting for the file they were made for are written first.
    // A file whose last line was cut (a crash in the middle of a write) is
    // noted in the log with the lines it holds, and that line is ended, so
    // that the next line does not join it; nothing in it is rewritten.
    void OpenIncomingFile(const std::string& path);
    void CloseIncomingFile();
    // Whether the open incoming file still stands under its name. One that
    // was removed, or whose name another file took, would swallow every
    // later line out of anyone's reach: then "removed" or "replaced".
    // Called on a timer, never per line.
    std::optional<std::string> IncomingFileLost() const;
    // Goes on into the new file `path` (made here, never one that exists):
    // what the lost file holds is copied into it first, so that the lines
    // written so far are on disk again, and every later line follows them.
    // False, with the reason in `error`, when it cannot be made; the lost
    // file then stays in use.
    bool ContinueIncomingFileIn(const std::string& path, std::string& error);
    // Writes the lines that wait since a write failed, if the file takes them
    // now. Called on a timer, so that they do not wait for the next passage.
    void RetryWaitingLines();
    // Lines recorded for the incoming file but not in it yet.
    int WaitingLineCount() const;

    // The write() of the incoming file; a test may fail it on cue.
    using FileWriter = std::function<ssize_t(int fd, const void* bytes, size_t size)>;
    void SetFileWriter(FileWriter writer);
    // Lines synced to the disk in groups (the default), or left to the page
    // cache (slow storage). Takes effect at the next OpenIncomingFile().
    void SetDurable(bool durable);
    // The fdatasync() of the incoming file, on the sync thread; for tests.
    void SetFileSyncer(CIncomingFileSync::Syncer syncer);
    // How long the oldest line written to the incoming file has waited for
    // its sync; zero when all are on the disk (or lines are not synced).
    std::chrono::steady_clock::duration IncomingSyncLag() const { return m_sync.Lag(); }
    std::string IncomingFileName() const;
    bool IsIncomingFileOpen() const;

    // The record Add() makes of these fields, not numbered yet.
    static CKepResult MakeRecord(std::string_view bibOrChip, std::string_view detectorId,
                                 const CChrono& absoluteTime, const CChrono& raceTime,
                                 bool absoluteClock);
    // Records passages that did not come from a box, numbering each, without
    // writing the incoming file: they are neither mirrored, sent nor shown.
    void AddUnmirrored(std::vector<CKepResult> records);

private:
    // Holding the lock: numbers `record`, appends it, and formats its line
    // onto `lines` when the incoming file is open (`place` then says where it
    // will stand, `lines` being written right after what is there or waits).
    void AppendLocked(CKepResult& record, bool writeToFile, std::string& lines,
                      CIncomingLine* place);
    // Appends `bytes` (whole lines) to the incoming file, or keeps what could
    // not be written. Holding the lock; alerts go to `alerts`, logged by the
    // caller once the lock is released.
    void WriteLinesLocked(std::string_view bytes, int lineCount, std::vector<std::string>& alerts);
    // Writes the waiting lines; true when none is left.
    bool FlushWaitingLocked(std::vector<std::string>& alerts);
    // Writes as much of `bytes` as the file takes and cuts the file back to
    // its last whole line; returns how many bytes of `bytes` are in the file.
    size_t WriteWholeLines(std::string_view bytes, int& error);
    // The waiting lines of a file that is no longer the incoming file get one
    // more try; what still fails is reported lost for that file.
    void AbandonWaitingLinesLocked(std::vector<std::string>& alerts);
    void LogAlerts(const std::vector<std::string>& alerts);
    // Notes in `alerts` a last line cut short in the file just opened, and
    // ends it.
    void EndCutLineLocked(std::vector<std::string>& alerts);

    CLog& m_log;
    mutable std::mutex m_mutex;
    // Holding the lock: the position of the record, or m_records.end().
    std::deque<CKepResult>::const_iterator FindLocked(uint32_t identifier) const;

    std::deque<CKepResult> m_records;
    int m_activeCount = 0;
    uint64_t m_generation = 0;
    CFileDescriptor m_incomingFile;
    std::string m_incomingName;
    // No save, export or download may write onto the incoming file.
    COwnFiles::CRegistration m_incomingOwnFile;
    // The open file's path as the readers of its lines share it.
    std::shared_ptr<const std::string> m_incomingPath;
    // The incoming file's size as this list wrote it: a failed write is cut
    // back to it.
    off_t m_fileSize = 0;
    // The lines of one group, formatted under the lock (kept, so that a
    // group allocates nothing once the first ones have been written).
    std::string m_groupLines;
    // Whole lines that failed to be written, in order, and how many.
    std::string m_waiting;
    int m_waitingLines = 0;
    // Lines that have waited since the last failure began.
    int m_linesThatWaited = 0;
    FileWriter m_write;
    bool m_durable = true;
    // Last: its thread stops, after a last sync, before the rest goes.
    CIncomingFileSync m_sync;
};

// The next record identifier of the process: counts from 1, skipping 0 and
// 0xFFFFFFFF when it wraps.
uint32_t NextDetectionIdentifier();

#pragma once

#include "application/CImportSearchRunner.h"
#include "base/CLifetime.h"
#include "import/CImportProgress.h"
#include "import/CImportSearch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CChipTable;
class CDetectionList;
class CTarvexApp;

// What the operator chose in steps 1 to 3 of the import dialog.
struct CImportRequest {
    std::string file;
    int32_t day = 0;  // YYYYMMDD
    std::string from;
    std::string to;
    bool verbose = false;
};

// The core's side of the box-file import, shared by the import dialog and the
// console: the checks before a search, the last search's detections, and the
// merge into the live list or the save to a detection file, with their
// main-log lines and sounds.
//
// Threads: window thread only, except Search(). The search runs on the
// import's worker (CImportSearchRunner); the merge and the save run on the
// window thread in steps of a few batches, each posted through the host, so
// that the window answers between two.
class CMacshaImport final {
public:
    static constexpr const char* kStartInvalid = "Start Time is invalid !";
    static constexpr const char* kEndInvalid = "End Time is invalid !";
    static constexpr const char* kNoFile = "File to import is empty or does not exist\n";
    static constexpr const char* kMergeQuestion =
        "This operation will merge detections found in this file with those directly got from "
        "box(es)\nAre you sure you want to proceed?";
    static constexpr const char* kNoOutput = "No output file is specified...";
    static constexpr const char* kNothingLeft =
        "Nothing left to import: the detections of this search were merged or saved already";
    static constexpr const char* kMergeTitle = "Importing Macsha detections";
    static constexpr const char* kSaveTitle = "Saving Macsha detections";

    enum class EField { None, From, To, File };

    CMacshaImport(CTarvexApp& app, const CChipTable& chipTable, CDetectionList& detections,
                  std::function<void()> countChanged);
    ~CMacshaImport();

    // "YYYY-MM-DD" (or YYYYMMDD) of an existing date; false otherwise.
    static bool ParseDay(const std::string& text, int32_t& day);
    // A time of day "H:M:S", "H:M:S.hh", "H.M.S" or "H.M.S.hh" within one day.
    static bool ParseClock(const std::string& text, int32_t& seconds, uint16_t& milliseconds);

    // The Search button's checks, in order. A failure shows its message,
    // names the field to focus and returns false. Otherwise selects the race
    // day of the request's date, remembers the two times, logs the two header
    // lines to `sink` and fills `options` for Search().
    bool Prepare(const CImportRequest& request, CImportSink& sink, CImportOptions& options,
                 EField& failed);
    // The search itself; runs on any thread.
    static CImportResult Search(const CImportOptions& options, CImportSink& sink) {
        return CImportSearch::Run(options, sink);
    }
    // The search of `options` on the import's worker: `view` hears of it,
    // and once it ended its result went through Searched(). False while a
    // search, a merge or a save runs.
    bool StartSearch(const CImportOptions& options, CImportSearchView& view);
    // The progress window's Stop: the search keeps what it read so far.
    void StopSearch() { m_search.Cancel(); }
    // The view goes: the search is cancelled and its result dropped.
    void AbandonSearch() { m_search.Abandon(); }
    bool IsSearching() const { return m_search.IsRunning(); }
    // The search ended: its detections replace the last ones. Plays the
    // warning sound when chips were missing from the table.
    void Searched(CImportResult result);
    // True while a search, a merge or a save runs.
    bool IsBusy() const { return IsSearching() || m_batch != nullptr; }
    // At exit: the search is cancelled (within the worker's bound) and a
    // merge or a save stops between two steps, `ended` untold.
    void Stop();

    // A search ended since the program started: its detections, markers and
    // count are offered again when the dialog opens again.
    bool HasSearch() const { return m_hasSearch; }
    size_t Count() const { return m_result.list.Count(); }
    // The detections of the last search not merged or saved yet: each is
    // used once, so that a second merge never records it twice.
    size_t Remaining() const { return Count() - m_used; }
    // "12 consistent detections(s)".
    std::string CountLabel() const;
    const CImportList& Detections() const { return m_result.list; }
    const std::vector<CIpicoMarker>& Markers() const { return m_result.markers; }
    // The race day (0 to 3) whose date the last checked request had.
    int RaceDay() const { return m_raceDay; }
    // The times of the last search, offered at the next opening.
    const std::string& LastFrom() const { return m_lastFrom; }
    const std::string& LastTo() const { return m_lastTo; }

    // "Import": the operator confirms the merge. False, with its message,
    // when nothing is left to import.
    bool ConfirmMerge();
    // "Save": `typed` is the output name. False (with its message) when it
    // is empty or names a folder, when nothing is left to import, or when
    // the file is one of the program's own (the incoming detection file, the
    // configuration, the FTP server list, the log), by any path or link.
    // Otherwise `path` is the name with ".kep" appended unless it ends so in
    // any case; an existing file is replaced when the operator says Yes
    // (`replace`), else the detections are appended to it.
    bool ConfirmSave(const std::string& typed, std::string& path, bool& replace);
    static std::string OutputName(const std::string& typed);

    // The main window's import command after the dialog: the merge into the
    // live detections, the save to `path`, or neither (the dialog was left).
    // Each uses the detections it merged or saved: a later merge or save of
    // the same search takes only those left, and says when none is. A
    // cancelled merge keeps what was merged, each detection once; a
    // cancelled save writes the lines saved so far.
    //
    // Merge and Save return false, with their message, when they cannot
    // start; otherwise they return at once and go on in posted steps, a
    // progress step every hundred detections, until `ended` tells that
    // they ended (with whether the file was written, for a save). The
    // progress must stay alive until then.
    using TEnded = std::function<void(bool done)>;
    bool Merge(const std::string& detector, int raceDay, CImportProgress& progress,
               TEnded ended = {});
    bool Save(const std::string& detector, const std::string& path, bool replace, int raceDay,
              CImportProgress& progress, TEnded ended = {});
    void Left();

    // The merge's own work: adds detections `first` to `last` (excluded) of
    // `list` to `detections` for `detector` with 24 × `raceDay` hours added.
    static void MergeRange(const CImportList& list, size_t first, size_t last,
                           CDetectionList& detections, const std::string& detector, int raceDay,
                           bool absoluteClock);

private:
    // A merge or a save on its way.
    struct CBatchRun;

    void LogHeader(bool merge, const std::string& detector, int raceDay);
    // A merge (`path` empty) or a save begins: its log header, its progress
    // window and its first step.
    void StartBatch(const std::string& detector, const std::string& path, bool replace, int raceDay,
                    CImportProgress& progress, TEnded ended);
    // Queues the next step of the running merge or save.
    void PostStep();
    void MergeStep();
    void SaveStep();
    void EndMerge();
    void EndSave();
    // False, with the message, when every detection was used already.
    bool SomethingLeft();
    // False, with the message, when `path` is one of the program's files.
    bool MayWrite(const std::string& path);

    CTarvexApp& m_app;
    const CChipTable& m_chipTable;
    CDetectionList& m_detections;
    const std::function<void()> m_countChanged;
    CImportResult m_result;
    bool m_hasSearch = false;
    // Detections of m_result merged or saved already, from the first on.
    size_t m_used = 0;
    std::vector<std::string> m_headerLines;
    int m_raceDay = 0;
    std::string m_lastFrom = "00:00:00";
    std::string m_lastTo = "23:59:59";
    std::unique_ptr<CBatchRun> m_batch;
    // Numbers the merges and saves, so that a step posted for one that
    // stopped never runs for the next.
    uint64_t m_batchNumber = 0;
    // Steps posted and not yet run are dropped once the import goes.
    CLifetime m_lifetime;
    CImportSearchRunner m_search;
};

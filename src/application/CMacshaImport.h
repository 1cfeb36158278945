#pragma once

#include "import/CImportProgress.h"
#include "import/CImportSearch.h"

#include <cstdint>
#include <functional>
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
// main-log lines and sounds. Window thread only, except Search().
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
    // The search ended: its detections replace the last ones. Plays the
    // warning sound when chips were missing from the table.
    void Searched(CImportResult result);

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
    void Merge(const std::string& detector, int raceDay, CImportProgress& progress);
    bool Save(const std::string& detector, const std::string& path, bool replace, int raceDay,
              CImportProgress& progress);
    void Left();

    // The merge's own work: adds `list` from position `first` on to
    // `detections` for `detector` with 24 × `raceDay` hours added, in
    // batches of one progress step each, and returns how many were added
    // (fewer when the operator cancelled).
    static size_t MergeInto(const CImportList& list, CDetectionList& detections,
                            const std::string& detector, int raceDay, bool absoluteClock,
                            CImportProgress& progress, size_t first = 0);

private:
    void LogHeader(bool merge, const std::string& detector, int raceDay);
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
};

#pragma once

#include "base/CChrono.h"
#include "detections/CDetectionForwarder.h"
#include "detections/CDetectionSink.h"
#include "detections/CInvalidLineLimiter.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class CChipTable;
class CDayStamps;
class CDetectionList;
class CLog;
struct CKepResult;
struct CParsedDetection;
struct CSettings;

// What a recorded detection sets going on the window's side. Called on the
// thread that recorded it: implementations hand the work to the window thread
// and must not block.
class CDetectionOutput {
public:
    virtual ~CDetectionOutput() = default;
    // The count label and the view titles need refreshing.
    virtual void DetectionCountChanged() = 0;
    virtual void PlayDetectionSound() = 0;
    // A row for the Detections window ("Detections" check box on).
    virtual void AddDetectionRow(const CKepResult& record, std::string_view displayLine,
                                 const CChrono& raceTime) = 0;
};

// From a box's detection line to a recorded passage: parse, day correction,
// chip translation, repeat filter, record, then forward, count, beep and show.
// Runs on the box threads, several at once; its only state is the limit on
// how many invalid lines of each box are logged, which guards itself.
class CDetectionProcessor final : public CDetectionSink {
public:
    static constexpr int kStatisticsWindow = 200;

    CDetectionProcessor(CDetectionList& list, const CChipTable& chipTable,
                        const CDayStamps& dayStamps, const CSettings& settings, CLog& log,
                        CDetectionOutput& output, CDetectionForwarder& forwarder)
        : m_list(list),
          m_chipTable(chipTable),
          m_dayStamps(dayStamps),
          m_settings(settings),
          m_log(log),
          m_output(output),
          m_forwarder(forwarder),
          m_invalidLines(log) {}

    // Trimmed detection lines that `source` sent together. Every outcome is
    // logged. The lines are parsed and filtered one by one, then those to
    // keep are recorded in one step (CDetectionList::AddGroup) before any of
    // them is forwarded, counted, sounded or shown. The statistics window of
    // kStatisticsWindow lines cuts a group in two where it ends, so that its
    // line is logged after its last line, as with lines taken one by one.
    void ProcessDetectionLines(const CDetectionSource& source,
                               std::span<const std::string_view> lines,
                               CDetectionStats& stats) override;

    // Records one passage (also used by manual insertion): adds it to the list,
    // mirrored in the incoming file, then forwards it and refreshes the count.
    CKepResult RecordDetection(std::string_view chip, std::string_view detectorId,
                               const CChrono& absoluteTime, const CChrono& raceTime);

    // Whether a read at `raceTime` repeats the previous read `previous` of the
    // same chip within `windowMs` (0 switches the filter off).
    static bool IsRepeat(const CChrono& raceTime, const CChrono& previous, int windowMs);

    // Shared with the box protocol, which reports the lines it rejects.
    CInvalidLineLimiter& InvalidLines() override { return m_invalidLines; }

    // "%s\t# %s", "%s\t%s\t# %d", "%s\t%s\t# ????" or "%s\t%s".
    std::string DisplayLine(const std::string& address, std::string_view chip) const;

private:
    // Lines that all fall in one statistics window: parse, filter, record,
    // timed together, and the window's line once it is full.
    void ProcessWindowPart(const CDetectionSource& source, std::span<const std::string_view> lines,
                           CDetectionStats& stats);
    // Parse and repeat filter of one line; true when `detection` is to be
    // recorded. Failures and repeats are counted and logged.
    bool AcceptDetectionLine(const CDetectionSource& source, std::string_view line,
                             CDetectionStats& stats, CParsedDetection& detection);
    // One log entry, formatted only when its level passes.
    void LogEntry(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    CDetectionList& m_list;
    const CChipTable& m_chipTable;
    const CDayStamps& m_dayStamps;
    const CSettings& m_settings;
    CLog& m_log;
    CDetectionOutput& m_output;
    CDetectionForwarder& m_forwarder;
    CInvalidLineLimiter m_invalidLines;
};

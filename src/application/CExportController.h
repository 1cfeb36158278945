#pragma once

#include "base/CBackgroundWorker.h"
#include "export/CExportClock.h"
#include "export/CExportRun.h"
#include "export/CWorkList.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDetectionList;
struct CExportSettings;
class CExportUploads;
class CHost;
class CLog;

// The detection-lines export of the main window: the run on demand, the
// background export on the window's one-second timer, and the opening of the
// export dialog.
//
// Threads: everything here is called on the window thread. Exports run on two
// workers and take turns in the order they were asked for: a background
// export copies the detection list on the first worker and writes its files
// on the second, whose thread runs at a lower priority for good, so that the
// window keeps answering and box threads wait only for the copy; an export on
// demand writes the dialog's copy on the first worker, at normal priority,
// after the export already running (it may be writing the same files). Each
// outcome comes back with its own result task, where the message is shown
// and the uploads are queued. A tick that finds an export running or waiting
// skips. A stop cancels the running exports before their next file and waits
// for them at most CBackgroundWorker::kStopBound in all.
class CExportController final {
public:
    static constexpr int kBackgroundPeriodMs = 1000;

    // `defaultExportFolder`: where the files go until an export folder is
    // stored (CExportSettings::DefaultExportFolder).
    CExportController(CHost& host, CLog& log, const CDetectionList& detections,
                      std::string defaultExportFolder);
    ~CExportController();
    CExportController(const CExportController&) = delete;
    CExportController& operator=(const CExportController&) = delete;

    void StartTimer();
    // At exit: no more ticks, and a running export stops at its next file.
    void Stop();
    // The one-second tick.
    void OnTimer();

    // Where an export with FTP queues its uploads; without one, the launch
    // fails with ExportRun::kNoUploads.
    void SetUploads(CExportUploads* uploads) { m_uploads = uploads; }
    // The host's way to open the export dialog.
    void SetDialogOpener(std::function<void()> opener) { m_opener = std::move(opener); }
    // "Export global des détections...".
    void OpenDialog();

    // The export on demand, on the worker: its final message shows when it
    // ends, with the error sound when something could not be written; then
    // `ended`, when given, runs. Nothing runs after a stop.
    void RunExport(CWorkList work, const CExportOptions& options, bool ftp,
                   const std::string& serversList, std::function<void()> ended = {});

    // What a due tick runs: the background export with the stored settings,
    // on its worker thread, unless one is running or a setting stops it. The
    // log says once that it cannot run, and once that it runs again; a
    // failure is logged when it first happens, not at every period.
    void RunBackgroundExport();
    // True while an export runs or waits on a worker; its outcome is
    // handled in the first posted task the window thread runs afterwards.
    bool IsBackgroundRunning() const;

    CHost& Host() { return m_host; }
    const CDetectionList& Detections() const { return m_detections; }
    const std::string& DefaultExportFolder() const { return m_defaultExportFolder; }

private:
    class CTurns;

    void Conclude(const CExportProduct& product, bool ftp, const std::string& serversList,
                  bool silent);
    // Why the stored settings cannot run the background export; empty when
    // they can.
    std::string BackgroundBlock(const CExportSettings& settings, CExportOptions& options) const;
    // Logs the failures of a background export that the previous one did not
    // have.
    void LogNewBackgroundFailures(const std::vector<std::string>& failures);

    CHost& m_host;
    CLog& m_log;
    const CDetectionList& m_detections;
    const std::string m_defaultExportFolder;
    CExportUploads* m_uploads = nullptr;
    std::function<void()> m_opener;
    CExportClock m_clock;
    bool m_timerOn = false;
    // Why the background export last could not run; empty once it runs.
    std::string m_backgroundBlock;
    // What went wrong in the last background export, already logged.
    std::vector<std::string> m_backgroundFailures;
    std::shared_ptr<CTurns> m_turns;
    // Last: they stop, and their results are dropped, before the members
    // their tasks and results use go. The exports on demand and the copies
    // of the background exports; the background exports' writing.
    CBackgroundWorker m_onDemand;
    CBackgroundWorker m_background;
};

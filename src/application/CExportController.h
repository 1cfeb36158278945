#pragma once

#include "export/CExportClock.h"
#include "export/CExportRun.h"
#include "export/CWorkList.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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
// Threads: everything here is called on the window thread. A background
// export copies the detection list and writes its files on a worker thread of
// its own, so that the window keeps answering and box threads wait only for
// the copy; its outcome comes back through CHost::Post, and the uploads are
// queued from the window thread. One background export at a time; a tick that
// finds one still running skips. The destructor asks a running one to stop
// before its next file and waits for it.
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

    // The export run, on this thread; shows the final message unless silent,
    // with the error sound when something could not be written.
    void RunExport(const CWorkList& work, const CExportOptions& options, bool ftp,
                   const std::string& serversList, bool silent);

    // What a due tick runs: the background export with the stored settings,
    // on its worker thread, unless one is running or a setting stops it. The
    // log says once that it cannot run, and once that it runs again; a
    // failure is logged when it first happens, not at every period.
    void RunBackgroundExport();
    bool IsBackgroundRunning() const { return m_running.load(); }
    // Waits for the running background export and handles its outcome (the
    // dialog's export, tests and benchmarks).
    void FinishBackground();

    CHost& Host() { return m_host; }
    CLog& Log() { return m_log; }
    const CDetectionList& Detections() const { return m_detections; }
    const std::string& DefaultExportFolder() const { return m_defaultExportFolder; }

private:
    void Conclude(const CExportProduct& product, bool ftp, const std::string& serversList,
                  bool silent);
    // Why the stored settings cannot run the background export; empty when
    // they can.
    std::string BackgroundBlock(const CExportSettings& settings, CExportOptions& options) const;
    // Logs the failures of a background export that the previous one did not
    // have.
    void LogNewBackgroundFailures(const std::vector<std::string>& failures);
    void Join();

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

    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    // The worker's outcome, read once the worker was joined.
    std::unique_ptr<CExportProduct> m_outcome;
    bool m_outcomeFtp = false;
    std::string m_outcomeServers;
    // Posted tasks outlive nothing: they check this first.
    std::shared_ptr<CExportController*> m_alive;
};

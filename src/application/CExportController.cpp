#include "application/CExportController.h"

#include "application/CExportForm.h"
#include "application/CExportSettings.h"
#include "base/CHost.h"
#include "base/CLog.h"
#include "base/Text.h"
#include "detections/CDetectionList.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kWriterNice = 10;

// Background writing stays behind the window and the box threads. A thread
// cannot raise its priority again without privilege, so the background
// writer is lowered once and for good, and exports on demand run on a thread
// of their own that is never lowered.
void LowerThisThread() {
    const id_t thread = static_cast<id_t>(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && now < kWriterNice) setpriority(PRIO_PROCESS, thread, kWriterNice);
}

CExportProduct Produce(const CWorkList& work, const CExportOptions& options,
                       const CTaskContext& context) {
    return ExportRun::Produce(work, options, CExportSettings::Handicap,
                              [&context] { return context.IsCancelled(); });
}

}  // namespace

// The steps of the exports take turns in the order the window thread queued
// them, whichever worker runs them: an export on demand may write the files a
// background export is writing, so it waits for it.
class CExportController::CTurns final {
public:
    // Window thread.
    uint64_t Take() {
        const std::lock_guard lock(m_mutex);
        return m_next++;
    }
    // On a worker: waits for `turn`; false when the task was cancelled first
    // (the program stops, and no later turn runs either).
    bool Wait(uint64_t turn, const CTaskContext& context) {
        std::unique_lock lock(m_mutex);
        while (m_serving != turn) {
            if (context.IsCancelled()) return false;
            // A cancel sets a flag and wakes no one: looked at every 20 ms.
            m_changed.wait_for(lock, std::chrono::milliseconds(20));
        }
        return true;
    }
    void Done(uint64_t turn) {
        const std::lock_guard lock(m_mutex);
        m_serving = turn + 1;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_next = 0;
    uint64_t m_serving = 0;
};

CExportController::CExportController(CHost& host, CLog& log, const CDetectionList& detections,
                                     std::string defaultExportFolder)
    : m_host(host),
      m_log(log),
      m_detections(detections),
      m_defaultExportFolder(std::move(defaultExportFolder)),
      m_turns(std::make_shared<CTurns>()),
      m_onDemand(host, "export"),
      m_background(host, "export-bg") {}

// The workers stop as members; cancelled together first, they end within
// one bound.
CExportController::~CExportController() {
    m_onDemand.CancelAll();
    m_background.CancelAll();
}

void CExportController::StartTimer() {
    m_host.StartTimer(ETimer::ExportBackground, kBackgroundPeriodMs);
    m_timerOn = true;
}

void CExportController::Stop() {
    if (m_timerOn) m_host.StopTimer(ETimer::ExportBackground);
    m_timerOn = false;
    // Both at once, then one bound for the two.
    m_onDemand.CancelAll();
    m_background.CancelAll();
    const auto deadline = std::chrono::steady_clock::now() + CBackgroundWorker::kStopBound;
    m_background.Stop();
    m_onDemand.Stop(std::max(std::chrono::milliseconds(0),
                             std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now())));
}

bool CExportController::IsBackgroundRunning() const {
    // Both steps of a background export are queued at once.
    return m_onDemand.IsBusy() || m_background.IsBusy();
}

void CExportController::OpenDialog() {
    if (m_opener) m_opener();
}

void CExportController::OnTimer() {
    const bool due = m_clock.Tick(CExportSettings::BackgroundExportOn(),
                                  CExportSettings::PeriodMinutes(), m_host.Now());
    if (due) RunBackgroundExport();
}

std::string CExportController::BackgroundBlock(const CExportSettings& settings,
                                               CExportOptions& options) const {
    if (!options.gap.ParseTypedHundredths(settings.delta))
        return "the minimum gap (Delta) \"" + settings.delta + "\" is not a valid time";
    // Blanks around the texts are cut as the dialog's export cuts them.
    options.folder = Trim(settings.exportPath);
    options.genericName = Trim(settings.genericFilename);
    if (options.folder.empty()) return "no export folder (ExportPath)";
    if (options.genericName.empty()) return "no generic file name (GenericFilename)";
    if (!ExportRun::IsPlainNamePart(options.genericName))
        return "the generic file name (GenericFilename) is not one plain file name";
    if (settings.ftpExport && settings.ftpServersList.empty())
        return "FTP transfer chosen without a server (FtpServersList)";
    options.type = settings.displayType;
    options.zip = settings.zip;
    return {};
}

void CExportController::RunBackgroundExport() {
    if (IsBackgroundRunning()) return;
    // A stop is said once, not at every period; the next period tries again.
    const CExportSettings settings = CExportSettings::Load(m_defaultExportFolder);
    CExportOptions options;
    const std::string block = BackgroundBlock(settings, options);
    if (!block.empty()) {
        if (block != m_backgroundBlock) m_log.Log(0, "### Background export cannot run: " + block);
        m_backgroundBlock = block;
        return;
    }
    if (!m_backgroundBlock.empty()) m_log.Log(0, "+ Background export runs again");
    m_backgroundBlock.clear();

    // The settings and the outcome travel with this run alone: a later run
    // never takes them over. The copy takes the detection list's lock piece by
    // piece on the thread of normal priority: a low-priority thread that lost
    // its CPU while holding the lock would keep the box threads and the window
    // waiting for it. The writing follows on the lowered thread.
    auto work = std::make_shared<CWorkList>();
    const uint64_t copyTurn = m_turns->Take();
    const uint64_t writeTurn = m_turns->Take();
    m_onDemand.Run([this, turns = m_turns, work, copyTurn](const CTaskContext& context) {
        if (!turns->Wait(copyTurn, context)) return;
        *work = CWorkList::Collect(m_detections);
        turns->Done(copyTurn);
    });
    m_background.Run([this, turns = m_turns, work, writeTurn, options, ftp = settings.ftpExport,
                      servers = settings.ftpServersList](const CTaskContext& context) {
        if (!turns->Wait(writeTurn, context)) return;
        LowerThisThread();
        auto product = std::make_shared<const CExportProduct>(Produce(*work, options, context));
        turns->Done(writeTurn);
        context.PostResult(
            [this, product, ftp, servers] { Conclude(*product, ftp, servers, /*silent=*/true); });
    });
}

void CExportController::RunExport(CWorkList work, const CExportOptions& options, bool ftp,
                                  const std::string& serversList, std::function<void()> ended) {
    m_onDemand.Run([this, turns = m_turns, turn = m_turns->Take(), work = std::move(work), options,
                    ftp, serversList, ended = std::move(ended)](const CTaskContext& context) {
        if (!turns->Wait(turn, context)) return;
        auto product = std::make_shared<const CExportProduct>(Produce(work, options, context));
        turns->Done(turn);
        context.PostResult([this, product, ftp, serversList, ended] {
            Conclude(*product, ftp, serversList, /*silent=*/false);
            if (ended) ended();
        });
    });
}

void CExportController::Conclude(const CExportProduct& product, bool ftp,
                                 const std::string& serversList, bool silent) {
    std::vector<std::string> logLines;
    for (const std::string& failure : product.failures)
        logLines.push_back("### Export des lignes de détections : " + failure);
    // Only files on the disk are uploaded.
    CUploadLaunch launch;
    if (ftp && !product.files.empty()) {
        launch = ExportRun::LaunchUploads(product.files, serversList, m_uploads);
        if (!launch.Launched())
            logLines.push_back("### Erreur de lancement transfert FTP : " + launch.failure);
        else if (!launch.unknownLabels.empty())
            logLines.push_back("### Export des lignes de détections : " +
                               ExportRun::UnknownServersText(launch.unknownLabels));
    }
    if (silent) {
        LogNewBackgroundFailures(logLines);
        return;
    }
    for (const std::string& line : logLines) m_log.Log(0, line);
    if (product.files.empty() && product.failures.empty()) return;
    if (!logLines.empty()) m_host.PlaySound(ESound::TransferDone);
    m_host.ShowMessage(ExportRun::FinalMessage(product, ftp, launch),
                       logLines.empty() ? CHost::EIcon::Information : CHost::EIcon::Exclamation);
}

void CExportController::LogNewBackgroundFailures(const std::vector<std::string>& failures) {
    for (const std::string& failure : failures)
        if (std::find(m_backgroundFailures.begin(), m_backgroundFailures.end(), failure) ==
            m_backgroundFailures.end())
            m_log.Log(0, failure);
    m_backgroundFailures = failures;
}

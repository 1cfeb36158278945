#include "application/CExportController.h"

#include "application/CExportForm.h"
#include "application/CExportSettings.h"
#include "base/CHost.h"
#include "base/CLog.h"
#include "base/Text.h"
#include "detections/CDetectionList.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kWorkerNice = 10;

// The writing is background work, behind the window and the box threads.
// The thread's own priority comes back afterwards where the system lets an
// unprivileged thread raise it again; elsewhere the worker stays behind.
class CLowerPriority final {
public:
    CLowerPriority() : m_thread(static_cast<id_t>(gettid())) {
        errno = 0;
        const int before = getpriority(PRIO_PROCESS, m_thread);
        m_before = errno == 0 ? before : 0;
        if (m_before < kWorkerNice) setpriority(PRIO_PROCESS, m_thread, kWorkerNice);
    }
    ~CLowerPriority() {
        if (m_before < kWorkerNice) setpriority(PRIO_PROCESS, m_thread, m_before);
    }
    CLowerPriority(const CLowerPriority&) = delete;
    CLowerPriority& operator=(const CLowerPriority&) = delete;

private:
    id_t m_thread;
    int m_before = 0;
};

CExportProduct ProduceOnWorker(const CWorkList& work, const CExportOptions& options,
                               const CTaskContext& context) {
    const CLowerPriority lower;
    return ExportRun::Produce(work, options, CExportSettings::Handicap,
                              [&context] { return context.IsCancelled(); });
}

}  // namespace

CExportController::CExportController(CHost& host, CLog& log, const CDetectionList& detections,
                                     std::string defaultExportFolder)
    : m_host(host),
      m_log(log),
      m_detections(detections),
      m_defaultExportFolder(std::move(defaultExportFolder)),
      m_worker(host, "export") {}

CExportController::~CExportController() = default;

void CExportController::StartTimer() {
    m_host.StartTimer(ETimer::ExportBackground, kBackgroundPeriodMs);
    m_timerOn = true;
}

void CExportController::Stop() {
    if (m_timerOn) m_host.StopTimer(ETimer::ExportBackground);
    m_timerOn = false;
    m_worker.Stop();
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
    if (m_worker.IsBusy()) return;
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
    // never takes them over.
    m_worker.Run([this, options, ftp = settings.ftpExport,
                  servers = settings.ftpServersList](const CTaskContext& context) {
        // The copy takes the detection list's lock piece by piece at normal
        // priority: a low-priority thread that loses its CPU while holding the
        // lock would keep the box threads and the window waiting for it.
        const CWorkList work = CWorkList::Collect(m_detections);
        auto product =
            std::make_shared<const CExportProduct>(ProduceOnWorker(work, options, context));
        context.PostResult(
            [this, product, ftp, servers] { Conclude(*product, ftp, servers, /*silent=*/true); });
    });
}

void CExportController::RunExport(CWorkList work, const CExportOptions& options, bool ftp,
                                  const std::string& serversList, std::function<void()> ended) {
    m_worker.Run([this, work = std::move(work), options, ftp, serversList,
                  ended = std::move(ended)](const CTaskContext& context) {
        auto product =
            std::make_shared<const CExportProduct>(ProduceOnWorker(work, options, context));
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

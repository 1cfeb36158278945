#include "application/CExportController.h"

#include "application/CExportForm.h"
#include "application/CExportSettings.h"
#include "base/CHost.h"
#include "base/CLog.h"
#include "detections/CDetectionList.h"

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kWorkerNice = 10;

}  // namespace

CExportController::CExportController(CHost& host, CLog& log, const CDetectionList& detections,
                                     std::string defaultExportFolder)
    : m_host(host),
      m_log(log),
      m_detections(detections),
      m_defaultExportFolder(std::move(defaultExportFolder)),
      m_alive(std::make_shared<CExportController*>(this)) {}

CExportController::~CExportController() {
    m_stop = true;
    Join();
    m_alive.reset();
}

void CExportController::StartTimer() {
    m_host.StartTimer(ETimer::ExportBackground, kBackgroundPeriodMs);
    m_timerOn = true;
}

void CExportController::Stop() {
    if (m_timerOn) m_host.StopTimer(ETimer::ExportBackground);
    m_timerOn = false;
    m_stop = true;
    Join();
}

void CExportController::Join() {
    if (m_worker.joinable()) m_worker.join();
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
    options.folder = TrimBlanks(settings.exportPath);
    options.genericName = TrimBlanks(settings.genericFilename);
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
    if (m_running) return;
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

    Join();
    m_outcome.reset();
    m_outcomeFtp = settings.ftpExport;
    m_outcomeServers = settings.ftpServersList;
    m_running = true;
    m_worker = std::thread([this, options, alive = std::weak_ptr(m_alive)] {
        // The copy takes the detection list's lock piece by piece at normal
        // priority: a low-priority thread that loses its CPU while holding the
        // lock would keep the box threads and the window waiting for it. The
        // rest is background work, behind the window and the box threads.
        const CWorkList work = CWorkList::Collect(m_detections);
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
        auto product = std::make_unique<CExportProduct>(
            ExportRun::Produce(work, options, CExportSettings::Handicap, &m_stop));
        m_outcome = std::move(product);
        m_running = false;
        m_host.Post([alive] {
            if (const auto self = alive.lock()) (*self)->FinishBackground();
        });
    });
}

void CExportController::FinishBackground() {
    Join();
    if (!m_outcome) return;
    const std::unique_ptr<CExportProduct> product = std::move(m_outcome);
    Conclude(*product, m_outcomeFtp, m_outcomeServers, /*silent=*/true);
}

void CExportController::RunExport(const CWorkList& work, const CExportOptions& options, bool ftp,
                                  const std::string& serversList, bool silent) {
    // A background export may be writing the same files.
    FinishBackground();
    Conclude(ExportRun::Produce(work, options, CExportSettings::Handicap), ftp, serversList,
             silent);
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

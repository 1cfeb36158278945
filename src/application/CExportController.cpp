#include "application/CExportController.h"

#include "application/CExportSettings.h"
#include "base/CHost.h"
#include "base/CLog.h"
#include "detections/CDetectionList.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kWorkerNice = 10;

}  // namespace

CExportController::CExportController(CHost& host, CLog& log, const CDetectionList& detections,
                                     std::string programFolder)
    : m_host(host),
      m_log(log),
      m_detections(detections),
      m_programFolder(std::move(programFolder)),
      m_alive(std::make_shared<CExportController*>(this)) {}

CExportController::~CExportController() {
    m_stop = true;
    Join();
    m_alive.reset();
}

void CExportController::StartTimer() {
    m_host.StartTimer(kTimerBackground, kBackgroundPeriodMs);
    m_timerOn = true;
}

void CExportController::Stop() {
    if (m_timerOn) m_host.StopTimer(kTimerBackground);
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

void CExportController::RunBackgroundExport() {
    if (m_running) return;
    // Every stop condition is silent: the next period tries again.
    const CExportSettings settings = CExportSettings::Load(m_programFolder);
    CChrono gap;
    if (!gap.ParseHundredths(settings.delta)) return;
    if (settings.exportPath.empty() || settings.genericFilename.empty()) return;
    if (settings.ftpExport && settings.ftpServersList.empty()) return;

    CExportOptions options;
    options.gap = gap;
    options.type = settings.displayType;
    options.folder = settings.exportPath;
    options.genericName = settings.genericFilename;
    options.zip = settings.zip;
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
    for (const std::string& failure : product.failures)
        m_log.LogF(0, "### Export des lignes de détections : %s", failure.c_str());
    if (product.files.empty()) return;
    bool launched = false;
    std::string failure;
    if (ftp) {
        launched = ExportRun::LaunchUploads(product.files, serversList, m_uploads, failure);
        if (!launched)
            m_log.LogF(0, "### Erreur de lancement transfert FTP : %s", failure.c_str());
    }
    if (!silent)
        m_host.ShowMessage(ExportRun::FinalMessage(product.files, ftp, launched, failure),
                           CHost::EIcon::Information);
}

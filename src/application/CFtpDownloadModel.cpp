/*
 * Drives the FTP download dialog. Open loads the servers, the stored folder and the filter.
 * Refresh lists the selected server's files matching kMask, and Download checks the local folder
 * and the chosen row before fetching the file as "MACSHA_<name>". Both the listing and the
 * download go through RunWithClient on the owned worker, each with a fresh client registered in
 * the shared slot `m_running` so a cancel can cut its transfer short. Results are posted back and
 * reach the window through onRowsChanged, onProgress and onDownloadEnded. `m_listingGeneration`
 * drops listings overtaken by a newer Refresh, and `m_downloading` blocks a second download and
 * keeps a refresh from cancelling a transfer.
 */
#include "application/CFtpDownloadModel.h"

#include "base/CFolders.h"
#include "base/CHost.h"
#include "base/CLog.h"
#include "base/CSettingsRegistry.h"
#include "base/Text.h"
#include "ftp/CFtpJob.h"
#include "ftp/CFtpServerFile.h"
#include "ftp/CFtpTransfer.h"

#include <sys/stat.h>

namespace {

using Registry = CSettingsRegistry;
namespace Key = Ini::Download;

bool IsFolder(const std::string& path) {
    struct stat info {};
    // True only when stat succeeds and the path is a directory, so a plain file of that name
    // counts as missing.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

CFtpDownloadModel::CFtpDownloadModel(CEnvironment environment)
    : m_env(std::move(environment)), m_worker(m_env.host, "tarvex-ftp-dl") {}

// The worker's stop then finds its task ending.
CFtpDownloadModel::~CFtpDownloadModel() {
    m_worker.CancelAll();
    m_running->Close();
}

void CFtpDownloadModel::CancelRunningTask() {
    m_worker.CancelAll();
    // Both steps are needed: queued tasks are dropped, and the task already running has its
    // client's transfer cut short.
    m_running->CancelRunning();
}

void CFtpDownloadModel::CutShortAtExit() {
    m_worker.CancelAll();
    // Nothing is logged unless closing the slot reports true; a running download is reported in
    // preference to a listing.
    if (!m_running->Close()) return;
    if (m_downloading)
        m_env.log.Log(0, "## FTP download [" + m_downloadName + "] cut short at exit: " + m_result +
                             " left as it was");
    else if (m_listing)
        m_env.log.Log(0, "## FTP listing cut short at exit");
}

bool CFtpDownloadModel::Open() {
    CFtpServerList servers;
    std::string error;
    CFtpServerFile::Load(m_env.serverFile, servers, error, &m_env.log);
    m_list.SetServers(std::move(servers), Registry::Read(Key::CurrentServer));
    // When no folder was ever stored, it defaults to "MACSHA" under the documents folder.
    m_folder = Registry::ReadOr(Key::DownloadMacshaPath, m_env.documentsFolder + "/MACSHA");
    m_onlyDetectionFiles = Registry::Read(Key::BOnlyDetectionFiles);
    return m_list.SelectedServer() >= 0;
}

void CFtpDownloadModel::SelectServer(int index) {
    m_list.SelectServer(index);
    Refresh();
}

void CFtpDownloadModel::SetOnlyDetectionFiles(bool on) {
    m_onlyDetectionFiles = on;
    Refresh();
}

void CFtpDownloadModel::ChooseFolder(const std::string& folder) {
    const std::string chosen = CFtpDownloadList::ChosenFolder(folder);
    // An empty choice, or the folder already set, stores nothing.
    if (chosen.empty() || chosen == m_folder) return;
    m_folder = chosen;
    Registry::Write(Key::DownloadMacshaPath, m_folder);
}

void CFtpDownloadModel::RunWithClient(std::function<void(CFtpClient&, const CTaskContext&)> work,
                                      CBackgroundWorker::TProgress progress) {
    m_worker.Run(
        [running = m_running, clientFactory = m_env.clientFactory,
         work = std::move(work)](const CTaskContext& context) {
            std::unique_ptr<CFtpClient> client = clientFactory();
            // The client is registered before the cancel check. A cancel arriving after the check
            // reaches it through the slot, and one arriving before is applied just below.
            running->Enter(*client);
            // Cancelled before its session began: the slot's cancel missed it.
            if (context.IsCancelled()) client->Cancel();
            work(*client, context);
            running->Leave();
        },
        std::move(progress));
}

void CFtpDownloadModel::Refresh() {
    if (m_list.SelectedServer() < 0) return;
    m_list.ShowStatus(kLooking);
    m_listing = true;
    // For example, two quick refreshes take generations 1 and 2. When the first listing's result
    // arrives, `m_listingGeneration` is 2, so it is dropped.
    const unsigned generation = ++m_listingGeneration;
    if (onRowsChanged) onRowsChanged();
    // A listing still running is stale now.
    if (!m_downloading) CancelRunningTask();
    // The server is copied so the task keeps its own value even if the list changes.
    const CFtpServer server = m_list.Servers()[m_list.SelectedServer()];
    const bool passive = Registry::Read(Ini::Ftp::BGetFileListInPassiveMode);
    RunWithClient(
        [this, server, passive, generation](CFtpClient& client, const CTaskContext& context) {
            std::vector<CFtpFileDesc> files;
            std::string error;
            const int result =
                CFtpTransfer::ListRemoteFiles(client, server, passive, kMask, files, error);
            const std::string failure = "## FTP listing of " + server.label + " failed: " + error;
            context.PostResult([this, generation, result, files = std::move(files), failure] {
                if (generation == m_listingGeneration) ShowListing(result, files, failure);
            });
        });
}

void CFtpDownloadModel::ShowListing(int result, const std::vector<CFtpFileDesc>& files,
                                    const std::string& failure) {
    m_listing = false;
    // Any nonzero result counts as failure; the listing is not shown and the status row replaces
    // it.
    if (result != 0) {
        // The row is the same for every failure; the log tells them apart.
        m_env.log.Log(0, failure);
        m_list.ShowStatus(kCannotConnect);
        m_env.host.PlaySound(ESound::TransferDone);
    } else {
        m_list.ShowFiles(files, m_onlyDetectionFiles);
    }
    if (onRowsChanged) onRowsChanged();
}

void CFtpDownloadModel::StoreSettings() {
    // The folder is stored trimmed, as Download uses it.
    Registry::Write(Key::DownloadMacshaPath, std::string(Trim(m_folder)));
    Registry::Write(Key::BOnlyDetectionFiles, m_onlyDetectionFiles);
}

CFtpDownloadModel::EOutcome CFtpDownloadModel::Download(int selectedRow) {
    CHost& host = m_env.host;
    // A second Download while one is running returns at once, without any check or message.
    if (m_downloading) return EOutcome::Running;
    const std::string folder(Trim(m_folder));
    if (folder.empty()) {
        host.ShowMessage(kNoFolder, CHost::EIcon::Exclamation);
        return EOutcome::Stay;
    }
    if (!IsFolder(folder)) {
        // If the operator declines, the check goes on to the list's verdict with the folder still
        // missing.
        if (host.AskQuestion(FormatFtpText(kCreateFolder, folder))) {
            CreateFolderPath(folder);
            if (!IsFolder(folder)) {
                host.ShowMessage(FormatFtpText(kCannotCreateFolder, folder),
                                 CHost::EIcon::Exclamation);
                return EOutcome::Stay;
            }
        }
    }
    const CFtpDownloadList::EVerdict verdict = m_list.CheckDownload(folder, selectedRow);
    if (verdict == CFtpDownloadList::EVerdict::NoServer) return EOutcome::Stay;
    // The current server is stored for every verdict except NoServer, including those that refuse
    // the download.
    Registry::Write(Key::CurrentServer, m_list.SelectedServer());
    const std::optional<CFtpFileDesc> chosen = m_list.FileAt(selectedRow);
    switch (verdict) {
        case CFtpDownloadList::EVerdict::NoFolder:
        case CFtpDownloadList::EVerdict::NoServer:
            return EOutcome::Stay;
        case CFtpDownloadList::EVerdict::NoFile:
            // No file selected: the settings are kept and the dialog closes without a transfer.
            StoreSettings();
            return EOutcome::Close;
        case CFtpDownloadList::EVerdict::EmptyFile:
            host.ShowMessage(FormatFtpText(kEmptyFile, chosen->name), CHost::EIcon::Exclamation);
            return EOutcome::Stay;
        case CFtpDownloadList::EVerdict::UnsafeName:
        case CFtpDownloadList::EVerdict::ControlName: {
            const char* refusal =
                verdict == CFtpDownloadList::EVerdict::ControlName ? kControlName : kUnsafeName;
            // The name is escaped before it is shown, because it may hold control characters.
            host.ShowMessage(FormatFtpText(refusal, EscapeLogText(chosen->name)),
                             CHost::EIcon::Exclamation);
            return EOutcome::Stay;
        }
        case CFtpDownloadList::EVerdict::Start:
            break;
    }
    const CFtpFileDesc file = *chosen;

    CFtpJob job = CFtpJob::Create(/*upload=*/false);
    job.SetServer(m_list.Servers()[m_list.SelectedServer()]);
    job.SetLocalPath(folder + "/MACSHA_" + file.name);
    job.SetRemoteName(file.name);
    // `m_result` holds the local path from the start and is cleared in DownloadEnded if the
    // transfer fails.
    m_result = job.localPath;
    m_downloadName = file.name;
    m_downloading = true;
    m_downloadCancelled = false;
    CLog& log = m_env.log;
    RunWithClient(
        [this, job, &host, &log, total = file.size](CFtpClient& client,
                                                    const CTaskContext& context) mutable {
            // The log outlives the dialog: its lines are kept even when the
            // dialog has gone.
            const CFtpTransfer::Report report = [&host, &log](const CFtpJob& progress) {
                PostFtpProgress(host, log, progress);
            };
            const CFtpClient::Progress progress = [&context, total](int64_t done, int64_t) {
                context.ReportProgress(done, total);
            };
            const bool done = CFtpTransfer::RunDownload(job, client, report, progress) == 0;
            // Only a zero return from RunDownload counts as done.
            context.PostResult([this, done] { DownloadEnded(done); });
        },
        [this](int64_t done, int64_t total) {
            if (onProgress) onProgress(done, total);
        });
    return EOutcome::Running;
}

void CFtpDownloadModel::DownloadEnded(bool done) {
    m_downloading = false;
    EOutcome outcome = EOutcome::Stay;
    if (!done) {
        m_result.clear();
        // When the operator cancelled, the failure stays silent.
        if (!m_downloadCancelled) m_env.host.ShowMessage(kDownloadError, CHost::EIcon::Exclamation);
    } else {
        m_env.host.ShowMessage(kDownloadDone, CHost::EIcon::Information);
        // The settings are stored only after a successful download, which also closes the dialog.
        StoreSettings();
        outcome = EOutcome::Close;
    }
    if (onDownloadEnded) onDownloadEnded(outcome);
}

void CFtpDownloadModel::CancelDownload() {
    if (!m_downloading) return;
    // Set before cancelling, so DownloadEnded sees it and skips the error message.
    m_downloadCancelled = true;
    CancelRunningTask();
}

void CFtpDownloadModel::RemoveFiles() {
    // Only tells the operator that the function is not available.
    m_env.host.ShowMessage(kNotImplemented, CHost::EIcon::Exclamation);
}

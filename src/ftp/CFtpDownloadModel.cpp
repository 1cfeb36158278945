/*
 * Drives the box-file download dialog: it loads the servers and stored settings, lists a server's
 * files, and downloads the chosen one, each job run on one background worker with its client
 * registered in a shared slot. Results come back through the task context's PostResult, whose
 * callbacks change m_rows or the download state and then call onRowsChanged or onDownloadEnded. A
 * listing generation number drops the result of a stale listing, and m_downloading keeps a new
 * listing from cancelling a running download. Open fills the servers and the selection, so it
 * comes before the other calls.
 */
#include "ftp/CFtpDownloadModel.h"

#include "base/CFolders.h"
#include "base/CHost.h"
#include "base/CLog.h"
#include "base/CProfile.h"
#include "base/Text.h"
#include "ftp/CFtpJob.h"
#include "ftp/CFtpServerFile.h"
#include "ftp/CFtpTransfer.h"

#include <sys/stat.h>

namespace {

constexpr const char* kSection = "DownloadMacsha";

// True only for an existing directory; a missing path or a plain file both give false.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool EndsWithCsv(const std::string& name) {
    return name.size() >= 3 && name.compare(name.size() - 3, 3, "csv") == 0;
}

}  // namespace

CFtpDownloadModel::CFtpDownloadModel(CEnvironment environment)
    : m_env(std::move(environment)), m_worker(m_env.host, "tarvex-ftp-dl") {}

// The worker's stop then finds its task ending.
CFtpDownloadModel::~CFtpDownloadModel() {
    // Queued tasks are dropped first; Close then cancels the running client, and any client
    // entered later is cancelled as it enters.
    m_worker.CancelAll();
    m_running->Close();
}

void CFtpDownloadModel::CancelRunningTask() {
    m_worker.CancelAll();
    // The slot cancels the client of a task already running; unlike Close, it leaves later tasks
    // free to run.
    m_running->CancelRunning();
}

void CFtpDownloadModel::CutShortAtExit() {
    m_worker.CancelAll();
    // Close returns false when no session was running, and then nothing is logged; otherwise the
    // log names the download and its local path, or the listing.
    if (!m_running->Close()) return;
    if (m_downloading)
        m_env.log.Log(0, "## FTP download [" + m_downloadName + "] cut short at exit: " + m_result +
                             " left as it was");
    else if (m_listing)
        m_env.log.Log(0, "## FTP listing cut short at exit");
}

bool CFtpDownloadModel::Open() {
    m_servers.clear();
    std::string error;
    CFtpServerFile::Load(m_env.serverFile, m_servers, error, &m_env.log);
    m_selectedServer = -1;
    if (!m_servers.empty()) {
        // A stored index beyond the list falls to the last server and a negative one to the first:
        // 5 with two servers gives 1.
        const int stored = CProfile::ReadInt(kSection, "CurrentServer", 0);
        const int last = static_cast<int>(m_servers.size()) - 1;
        m_selectedServer = stored < 0 ? 0 : std::min(stored, last);
    }
    m_folder =
        CProfile::ReadText(kSection, "DownloadMacshaPath", m_env.documentsFolder + "/MACSHA");
    m_onlyDetectionFiles = CProfile::ReadBool(kSection, "BOnlyDetectionFiles", true);
    // False when the server file gave no server; the folder and the filter are read either way.
    return m_selectedServer >= 0;
}

int CFtpDownloadModel::FindServer(const std::string& label) const {
    for (size_t i = 0; i < m_servers.size(); ++i)
        if (m_servers[i].label == label) return static_cast<int>(i);
    return -1;
}

void CFtpDownloadModel::SelectServer(int index) {
    m_selectedServer = index >= 0 && index < static_cast<int>(m_servers.size()) ? index : -1;
    // An invalid index selects none, and Refresh then returns without listing.
    Refresh();
}

void CFtpDownloadModel::SetOnlyDetectionFiles(bool on) {
    m_onlyDetectionFiles = on;
    // Lists again, because the filter is applied when the rows are built from a listing.
    Refresh();
}

void CFtpDownloadModel::ChooseFolder(const std::string& folder) {
    std::string chosen = folder;
    while (chosen.size() > 1 && (chosen.back() == '/' || chosen.back() == '\\')) chosen.pop_back();
    // An empty or unchanged choice writes nothing to the profile.
    if (chosen.empty() || chosen == m_folder) return;
    m_folder = chosen;
    CProfile::WriteText(kSection, "DownloadMacshaPath", m_folder);
}

void CFtpDownloadModel::RunWithClient(std::function<void(CFtpClient&, const CTaskContext&)> work,
                                      CBackgroundWorker::TProgress progress) {
    m_worker.Run(
        [running = m_running, clientFactory = m_env.clientFactory,
         work = std::move(work)](const CTaskContext& context) {
            // Each task gets its own client, entered in the shared slot so that cancels and closes
            // from other threads reach it while work runs.
            std::unique_ptr<CFtpClient> client = clientFactory();
            running->Enter(*client);
            // Cancelled before its session began: the slot's cancel missed it.
            if (context.IsCancelled()) client->Cancel();
            work(*client, context);
            // The client is destroyed as the task ends, after Leave, so the slot never points at a
            // destroyed client.
            running->Leave();
        },
        std::move(progress));
}

void CFtpDownloadModel::Refresh() {
    if (m_selectedServer < 0) return;
    // The status row shows at once; the listing's result replaces it when it arrives.
    m_rows = {CRow{kLooking, std::nullopt}};
    m_listing = true;
    // Each refresh takes a new number; a result carrying an older one is dropped when it arrives,
    // so only the newest listing is shown.
    const unsigned generation = ++m_listingGeneration;
    if (onRowsChanged) onRowsChanged();
    // A listing still running is stale now.
    if (!m_downloading) CancelRunningTask();
    // Copied, since the task may run after m_servers has changed.
    const CFtpServer server = m_servers[m_selectedServer];
    // Passive mode comes from the FTP settings section, read again at each refresh.
    const bool passive = CProfile::ReadBool("FtpSettings", "BGetFileListInPassiveMode", true);
    RunWithClient(
        [this, server, passive, generation](CFtpClient& client, const CTaskContext& context) {
            std::vector<CFtpFileDesc> files;
            std::string error;
            const int result =
                CFtpTransfer::ListRemoteFiles(client, server, passive, kMask, files, error);
            // Built on every run; ShowListing logs it only for a nonzero result.
            const std::string failure = "## FTP listing of " + server.label + " failed: " + error;
            context.PostResult([this, generation, result, files = std::move(files), failure] {
                if (generation == m_listingGeneration) ShowListing(result, files, failure);
            });
        });
}

void CFtpDownloadModel::ShowListing(int result, const std::vector<CFtpFileDesc>& files,
                                    const std::string& failure) {
    m_listing = false;
    m_rows.clear();
    // Any nonzero result from ListRemoteFiles counts as a failure.
    if (result != 0) {
        // The row is the same for every failure; the log tells them apart.
        m_env.log.Log(0, failure);
        m_rows.push_back(CRow{kCannotConnect, std::nullopt});
        m_env.host.PlaySound(ESound::TransferDone);
    } else {
        for (const CFtpFileDesc& file : files) {
            if (m_onlyDetectionFiles && !EndsWithCsv(file.name)) continue;
            // A 2048-byte "a.csv" shows as "File [a.csv] : 2048 bytes".
            m_rows.push_back(
                CRow{"File [" + file.name + "] : " + std::to_string(file.size) + " bytes", file});
        }
    }
    if (onRowsChanged) onRowsChanged();
}

int CFtpDownloadModel::FindFileRow(const std::string& name) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].file && m_rows[i].file->name == name) return static_cast<int>(i);
    return -1;
}

CFtpDownloadModel::CControls CFtpDownloadModel::Controls(int selectedRow) const {
    CControls controls;
    if (m_servers.empty()) return controls;
    const bool showsFiles = !m_rows.empty() && m_rows.front().file.has_value();
    const bool statusOnly = m_rows.size() == 1 && !m_rows.front().file;
    // Download needs a file row selected and no download running; refresh needs at least one row.
    controls.download = selectedRow >= 0 && selectedRow < static_cast<int>(m_rows.size()) &&
                        m_rows[selectedRow].file.has_value() && !m_downloading;
    controls.refresh = !m_rows.empty() && !m_downloading;
    controls.removeFiles = !statusOnly;
    controls.onlyDetectionFiles = m_rows.empty() || showsFiles;
    return controls;
}

void CFtpDownloadModel::StoreSettings() {
    // The folder is written trimmed; the server index is written by Download instead.
    CProfile::WriteText(kSection, "DownloadMacshaPath", std::string(Trim(m_folder)));
    CProfile::WriteBool(kSection, "BOnlyDetectionFiles", m_onlyDetectionFiles);
}

CFtpDownloadModel::EOutcome CFtpDownloadModel::Download(int selectedRow) {
    CHost& host = m_env.host;
    // A second Download while one runs changes nothing and reports Running.
    if (m_downloading) return EOutcome::Running;
    const std::string folder(Trim(m_folder));
    if (folder.empty()) {
        host.ShowMessage(kNoFolder, CHost::EIcon::Exclamation);
        return EOutcome::Stay;
    }
    // The folder is created and checked again only when the operator agrees to create it.
    if (!IsFolder(folder)) {
        if (host.AskQuestion(FormatFtpText(kCreateFolder, folder))) {
            CreateFolderPath(folder);
            if (!IsFolder(folder)) {
                host.ShowMessage(FormatFtpText(kCannotCreateFolder, folder),
                                 CHost::EIcon::Exclamation);
                return EOutcome::Stay;
            }
        }
    }
    // No server selected: the dialog stays, with no message.
    if (m_selectedServer < 0) return EOutcome::Stay;
    // The server is remembered even when the download then does not start.
    CProfile::WriteInt(kSection, "CurrentServer", m_selectedServer);

    const bool fileRow = selectedRow >= 0 && selectedRow < static_cast<int>(m_rows.size()) &&
                         m_rows[selectedRow].file.has_value();
    // With no file row selected, Download stores the settings and closes the dialog.
    if (!fileRow) {
        StoreSettings();
        return EOutcome::Close;
    }
    const CFtpFileDesc file = *m_rows[selectedRow].file;
    if (file.size == 0) {
        host.ShowMessage(FormatFtpText(kEmptyFile, file.name), CHost::EIcon::Exclamation);
        return EOutcome::Stay;
    }
    // A name holding control characters, or one that would leave the folder, is refused; the
    // message shows the name escaped.
    if (const auto kind = CFtpTransfer::ClassifyRemoteName(file.name);
        kind != CFtpTransfer::ERemoteName::Plain) {
        const char* refusal =
            kind == CFtpTransfer::ERemoteName::ControlCharacters ? kControlName : kUnsafeName;
        host.ShowMessage(FormatFtpText(refusal, EscapeLogText(file.name)),
                         CHost::EIcon::Exclamation);
        return EOutcome::Stay;
    }

    // Create reads the default server from the settings; SetServer then replaces its address and
    // credentials with the selected server's, while the passive flags stay as the settings give
    // them.
    CFtpJob job = CFtpJob::Create(/*upload=*/false);
    job.SetServer(m_servers[m_selectedServer]);
    // A remote "a.csv" is saved as "MACSHA_a.csv" inside the folder.
    job.SetLocalPath(folder + "/MACSHA_" + file.name);
    job.SetRemoteName(file.name);
    // The local path, used by the exit log and cleared when the download fails.
    m_result = job.localPath;
    m_downloadName = file.name;
    m_downloading = true;
    // Reset, so that a failure after an earlier cancel still shows the error message.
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
            // The listing's size is reported as the total in place of the client's, so progress
            // runs from 0 to the listed size.
            const CFtpClient::Progress progress = [&context, total](int64_t done, int64_t) {
                context.ReportProgress(done, total);
            };
            // Zero from RunDownload means success.
            const bool done = CFtpTransfer::RunDownload(job, client, report, progress) == 0;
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
    // A failure after CancelDownload is silent; any other failure shows the error, and both keep
    // the dialog open.
    if (!done) {
        m_result.clear();
        if (!m_downloadCancelled) m_env.host.ShowMessage(kDownloadError, CHost::EIcon::Exclamation);
    } else {
        m_env.host.ShowMessage(kDownloadDone, CHost::EIcon::Information);
        // Only a successful download stores the settings and closes the dialog.
        StoreSettings();
        outcome = EOutcome::Close;
    }
    if (onDownloadEnded) onDownloadEnded(outcome);
}

void CFtpDownloadModel::CancelDownload() {
    if (!m_downloading) return;
    // Set before the cancel, so that the failure it causes shows no error message.
    m_downloadCancelled = true;
    CancelRunningTask();
}

void CFtpDownloadModel::RemoveFiles() {
    m_env.host.ShowMessage(kNotImplemented, CHost::EIcon::Exclamation);
}

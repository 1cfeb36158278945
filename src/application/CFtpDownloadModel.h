#pragma once

#include "application/CFtpEnvironment.h"
#include "base/CBackgroundWorker.h"
#include "ftp/CFtpClient.h"
#include "ftp/CFtpClientSlot.h"
#include "ftp/CFtpDownloadList.h"
#include "ftp/CFtpServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CHost;
class CLog;

// "Download Macsha detection files", free of any toolkit: pick a server, see
// its box files, download one into a local folder as "MACSHA_<name>". What
// the dialog shows and decides is CFtpDownloadList's; this reads and stores
// the dialog's settings ([DownloadMacsha]), says the list's verdicts to the
// operator through the host and runs the transfers. The window and the
// console show and forward through it.
//
// The listing and the download run as tasks of a background worker that the
// model owns; their results and progress come back to the window thread only
// while the model exists, so the window keeps answering while a server is
// slow. A cancelled task's transfer is cut short through the client slot.
// Window thread only.
class CFtpDownloadModel final {
public:
    static constexpr int kFirstRefreshDelayMs = 200;
    static constexpr const char* kMask = "*.csv";
    static constexpr const char* kLooking = "Looking for available files...";
    static constexpr const char* kCannotConnect = "Cannot connect to FTP server...";
    static constexpr const char* kNoFolder = "Specify a local destination folder!";
    static constexpr const char* kCreateFolder = "Folder\n    %s  \ndoes not exist.\nCreate it?";
    static constexpr const char* kCannotCreateFolder = "Cannot create folder\n    %s  \n";
    static constexpr const char* kEmptyFile = "File %s is empty!";
    static constexpr const char* kDownloadError = "Download error";
    static constexpr const char* kDownloadDone = "Download done";
    static constexpr const char* kNotImplemented = "Fonction non implémentée...";
    static constexpr const char* kUnsafeName =
        "The file name %s could place the file outside the chosen folder: download refused.";
    static constexpr const char* kControlName =
        "The file name %s holds control characters: download refused.";

    using CEnvironment = CFtpEnvironment;

    using CRow = CFtpDownloadList::CRow;
    using CControls = CFtpDownloadList::CControls;

    enum class EOutcome { Stay, Close, Running };

    explicit CFtpDownloadModel(CEnvironment environment);
    ~CFtpDownloadModel();
    CFtpDownloadModel(const CFtpDownloadModel&) = delete;
    CFtpDownloadModel& operator=(const CFtpDownloadModel&) = delete;

    // The dialog opens: the servers, the one at `CurrentServer` selected, the
    // folder and the check box from [DownloadMacsha]. True when a server is
    // selected: the file list is then to be refreshed kFirstRefreshDelayMs
    // later.
    bool Open();

    const CFtpServerList& Servers() const { return m_list.Servers(); }
    int SelectedServer() const { return m_list.SelectedServer(); }
    // A change of server, or of the check box, refreshes the list.
    void SelectServer(int index);
    // The first server labelled `label`; -1 when none.
    int FindServer(const std::string& label) const { return m_list.FindServer(label); }
    bool OnlyDetectionFiles() const { return m_onlyDetectionFiles; }
    void SetOnlyDetectionFiles(bool on);
    const std::string& Folder() const { return m_folder; }
    void SetFolder(const std::string& folder) { m_folder = folder; }
    // The folder button's choice: shown without trailing slashes and stored
    // at once.
    void ChooseFolder(const std::string& folder);

    // Lists the selected server's files again (nothing without a server).
    void Refresh();
    bool IsListing() const { return m_listing; }
    const std::vector<CRow>& Rows() const { return m_list.Rows(); }
    // The row of file `name`; -1 when the list does not show it.
    int FindFileRow(const std::string& name) const { return m_list.FindFileRow(name); }
    CControls Controls(int selectedRow) const {
        return m_list.Controls(selectedRow, m_downloading);
    }

    // "Download" with `selectedRow` selected (-1: none): its checks, messages
    // and questions. Running: the transfer goes on, onDownloadEnded tells how
    // it ended.
    EOutcome Download(int selectedRow);
    // The progress window's Cancel.
    void CancelDownload();
    // "Remove files".
    void RemoveFiles();
    // Cancel: no result.
    void Cancel() { m_result.clear(); }
    // The program is leaving: a running listing or download is cut short at
    // once (the local file stays as it was), and the log says so.
    void CutShortAtExit();
    // The downloaded file's local path; empty without one.
    const std::string& Result() const { return m_result; }

    // Called on the window thread.
    std::function<void()> onRowsChanged;
    std::function<void(int64_t done, int64_t total)> onProgress;
    std::function<void(EOutcome outcome)> onDownloadEnded;

private:
    // `failure`: the log line of a failed listing.
    void ShowListing(int result, const std::vector<CFtpFileDesc>& files,
                     const std::string& failure);
    void DownloadEnded(bool done);
    void StoreSettings();
    // Runs `work` on the worker with a fresh client that m_running can cut
    // short; `progress` receives the task's reports.
    void RunWithClient(std::function<void(CFtpClient&, const CTaskContext&)> work,
                       CBackgroundWorker::TProgress progress = {});
    // Cancels the running task and cuts its transfer short.
    void CancelRunningTask();

    CEnvironment m_env;
    CFtpDownloadList m_list;
    bool m_onlyDetectionFiles = true;
    std::string m_folder;
    bool m_listing = false;
    unsigned m_listingGeneration = 0;
    bool m_downloading = false;
    bool m_downloadCancelled = false;
    std::string m_downloadName;
    std::string m_result;
    // Closed by the destructor: a task starting after it runs cancelled.
    // Shared with the tasks, which a stop may leave to finish on their own.
    const std::shared_ptr<CFtpClientSlot> m_running = std::make_shared<CFtpClientSlot>();
    // Last: stopped first, while everything above still exists.
    CBackgroundWorker m_worker;
};

/*
 * Turns an export's upload request into FTP transfer jobs. It loads the server list from the file
 * the application's folders name and splits the requested labels into those the list knows and
 * those it does not. It queues the known ones on the application's FTP job queue. The returned
 * launch carries the queued servers, the unknown labels and any failure.
 */
#include "application/CFtpExportUploads.h"

#include "application/CTarvexApp.h"
#include "ftp/CFtpJobQueue.h"
#include "ftp/CFtpServerFile.h"

CUploadLaunch CFtpExportUploads::QueueUploads(const std::vector<std::string>& files,
                                              const std::vector<std::string>& labels) {
    CUploadLaunch launch;
    const std::string serverFile = m_app.Folders().FtpServerListPath();
    CFtpServerList servers;
    std::string error;
    // Whether the load fails or the file lists no server, an empty list ends here with
    // kNoServerDefined.
    CFtpServerFile::Load(serverFile, servers, error);
    if (servers.empty()) {
        launch.failure = CFtpJobQueue::kNoServerDefined;
        return launch;
    }
    // The queue skips a label it does not find; the operator must hear of it.
    for (const std::string& label : labels)
        (CFtpServerFile::Find(servers, label) ? launch.servers : launch.unknownLabels)
            .push_back(label);
    // No label matched: nothing is queued, and only the unknown labels go back.
    if (launch.servers.empty()) return launch;
    // When the queue refuses, it has set the failure, and the cleared list tells the caller that
    // no server was queued.
    if (!m_app.FtpJobs().QueueUploads(serverFile, files, launch.servers, launch.failure))
        launch.servers.clear();
    return launch;
}

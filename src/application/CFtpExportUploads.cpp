#include "application/CFtpExportUploads.h"

#include "application/CTarvexApp.h"
#include "ftp/CFtpJobQueue.h"

bool CFtpExportUploads::QueueUploads(const std::vector<std::string>& files,
                                     const std::vector<std::string>& labels,
                                     std::string& failure) {
    return m_app.FtpJobs().QueueUploads(m_app.Folders().FtpServerListPath(), files, labels,
                                        failure);
}

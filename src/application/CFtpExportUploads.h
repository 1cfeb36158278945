#pragma once

#include "export/CExportUploads.h"

class CTarvexApp;

// The export's uploads as FTP transfer jobs: the servers of the process's
// server file, the jobs on its one FTP worker.
class CFtpExportUploads final : public CExportUploads {
public:
    explicit CFtpExportUploads(CTarvexApp& app) : m_app(app) {}

    CUploadLaunch QueueUploads(const std::vector<std::string>& files,
                               const std::vector<std::string>& labels) override;

private:
    CTarvexApp& m_app;
};

#pragma once

#include <string>
#include <vector>

// Queues the upload of the produced files to the chosen servers.
class CExportUploads {
public:
    virtual ~CExportUploads() = default;
    // Loads the defined servers; for each file in order and each label in
    // order, queues an upload of the file to the server with that label
    // (a label without a server is skipped). False, with the failure text
    // (e.g. "No FTP server defined..."), when the launch fails.
    virtual bool QueueUploads(const std::vector<std::string>& files,
                              const std::vector<std::string>& labels, std::string& failure) = 0;
};

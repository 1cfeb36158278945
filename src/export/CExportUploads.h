#pragma once

#include <string>
#include <vector>

// What an upload launch did.
struct CUploadLaunch {
    // The labels whose server got jobs, in the chosen order.
    std::vector<std::string> servers;
    // Chosen labels that name no defined server: they got no job.
    std::vector<std::string> unknownLabels;
    // Why nothing was queued; empty when `servers` is not.
    std::string failure;

    bool Launched() const { return !servers.empty(); }
};

// Queues the upload of the produced files to the chosen servers.
class CExportUploads {
public:
    virtual ~CExportUploads() = default;
    // Loads the defined servers; for each file in order and each label in
    // order, queues an upload of the file to the server with that label. A
    // label without a server gets no job and is named in `unknownLabels`.
    // Nothing is queued, with the failure text, when no server is defined
    // ("No FTP server defined...") or none of the labels is.
    virtual CUploadLaunch QueueUploads(const std::vector<std::string>& files,
                                       const std::vector<std::string>& labels) = 0;
};

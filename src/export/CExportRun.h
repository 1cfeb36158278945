#pragma once

#include "base/CChrono.h"
#include "export/CExportUploads.h"
#include "export/CPassageLists.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What an export writes and how.
struct CExportOptions {
    enum EType : int { DetectionTimes = 0, PassageTimes = 1, LogicaTimes = 2 };

    CChrono gap;
    int type = DetectionTimes;
    std::string folder;
    std::string genericName;
    bool zip = false;
};

// One detector after the repeat filter: its line (count, maximum passes and
// handicap set) and its kept records in time order.
struct CDetectorExport {
    CStatLineEntry line;
    CRepeatFilterResult filtered;
};

// What a run produced.
struct CExportProduct {
    // The files (or the archive alone) written, in order. A file that could
    // not be written is not among them: nothing may be announced or uploaded
    // that is not on the disk.
    std::vector<std::string> files;
    // One text per thing that went wrong, naming the file or folder and the
    // reason.
    std::vector<std::string> failures;
};

// The export run: passage files per detector and per passage number,
// optionally packed into one archive; then the upload launch and the final
// message.
namespace ExportRun {

constexpr const char* kNoServerSelected = "No FTP server selected...";
constexpr const char* kNoUploads = "FTP transfers are not available";
constexpr const char* kUnknownServers = "FTP server not defined: ";

// The detector's handicap, from the settings.
using CHandicapLookup = std::function<CChrono(const std::string& detectorId)>;

// Every detector of the work list with the repeat filter run, in detector
// order (what "Filtrer" shows and what an export writes).
std::vector<CDetectorExport> PrepareDetectors(const CWorkList& work, const CChrono& gap,
                                              const CHandicapLookup& handicap);

// Whether `name` can stand as one part of a file name: not empty nor ".", no
// "/", "\", ".." nor control character. The generic name must be one, so that
// every file and the packing folder stay in the export folder and any FTP
// server takes the names.
bool IsPlainNamePart(std::string_view name);

// "<folder>/<generic>-<detector>-<n>.kep", or "-ljk.txt" for LOGICA times.
std::string FileName(const std::string& folder, const std::string& genericName,
                     const std::string& detectorId, int n, int type);
// "<folder>/<generic>", where the files wait to be packed.
std::string PackingFolder(const CExportOptions& options);

// Writes the files, then packs them when asked. `stopped`, when it says
// true, ends the run before the next file (the program is closing).
CExportProduct Produce(const CWorkList& work, const CExportOptions& options,
                       const CHandicapLookup& handicap, const std::function<bool()>& stopped = {});

// The labels of a backslash-joined server list, in order.
std::vector<std::string> SplitLabels(const std::string& serversList);

// Queues the uploads of `files` to the servers of `serversList`. Nothing is
// launched, with the failure text, when the list is empty, no upload queue is
// given, or the queue refuses (no server defined, no chosen label defined).
CUploadLaunch LaunchUploads(const std::vector<std::string>& files, const std::string& serversList,
                            CExportUploads* uploads);

// "FTP server not defined: " and the labels, joined with ", ".
std::string UnknownServersText(const std::vector<std::string>& labels);

// The message box's text at the end of an export: the files created, then
// what could not be written; "Export failed" when no file was written. With
// `ftp`, the launch: the servers that got jobs, the labels without a server,
// or why nothing was launched.
std::string FinalMessage(const CExportProduct& product, bool ftp, const CUploadLaunch& launch);

}  // namespace ExportRun

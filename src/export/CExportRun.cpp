#include "export/CExportRun.h"

#include "base/CFolders.h"
#include "export/CExportUploads.h"
#include "export/CLineWriters.h"
#include "export/CZipPacker.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ExportRun {

namespace {

// A detector text is part of a file name: a slash in it must not lead the
// file out of the export folder.
std::string SafeFilePart(std::string text) {
    for (char& c : text)
        if (c == '/' || c == '\\') c = '_';
    return text;
}

std::string WriteLines(const CDetectorExport& detector, const CWorkRefs& list, int type) {
    if (type == CExportOptions::DetectionTimes)
        return LineWriters::DetectionLines(list, detector.line.detectorId);
    return LineWriters::PassageLines(list, detector.line.detectorId, detector.line.handicap,
                                     type == CExportOptions::LogicaTimes);
}

}  // namespace

std::vector<CDetectorExport> PrepareDetectors(const CWorkList& work, const CChrono& gap,
                                              const CHandicapLookup& handicap) {
    std::vector<CDetectorResList> groups;
    std::vector<CStatLineEntry> lines = PassageLists::DetectorLines(work, &groups);
    std::vector<CDetectorExport> detectors;
    detectors.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        CDetectorExport& detector = detectors.emplace_back();
        detector.line = std::move(lines[i]);
        detector.filtered = PassageLists::RepeatFilter(std::move(groups[i].records), gap);
        detector.line.count = static_cast<int>(detector.filtered.kept.size());
        detector.line.maxPasses = detector.filtered.maxPasses;
        if (handicap) detector.line.handicap = handicap(detector.line.detectorId);
    }
    return detectors;
}

std::string FileName(const std::string& folder, const std::string& genericName,
                     const std::string& detectorId, int n, int type) {
    return folder + "/" + genericName + "-" + SafeFilePart(detectorId) + "-" + std::to_string(n) +
           (type == CExportOptions::LogicaTimes ? "-ljk.txt" : ".kep");
}

std::string PackingFolder(const CExportOptions& options) {
    return options.folder + "/" + options.genericName;
}

CExportProduct Produce(const CWorkList& work, const CExportOptions& options,
                       const CHandicapLookup& handicap, const std::atomic<bool>* stop) {
    CExportProduct product;
    const std::vector<CDetectorExport> detectors = PrepareDetectors(work, options.gap, handicap);
    // Nothing to write leaves no trace, not even a folder.
    if (detectors.empty()) return product;
    const std::string folder = options.zip ? PackingFolder(options) : options.folder;
    if (!CreateFolderPath(folder))
        product.failures.push_back("cannot create the folder " + folder + ": " +
                                   std::strerror(errno));

    for (const CDetectorExport& detector : detectors) {
        const std::vector<CWorkRefs> lists =
            PassageLists::PassageLists(detector.filtered.kept, detector.filtered.maxPasses);
        for (size_t n = 1; n <= lists.size(); ++n) {
            if (stop && stop->load()) {
                product.failures.push_back("export stopped before its end");
                return product;
            }
            const std::string path = FileName(folder, options.genericName,
                                              detector.line.detectorId, static_cast<int>(n),
                                              options.type);
            std::string error;
            if (!LineWriters::WriteFile(path, WriteLines(detector, lists[n - 1], options.type),
                                        &error))
                product.failures.push_back(error);
            product.files.push_back(path);
        }
    }
    if (product.files.empty() || !options.zip) return product;

    const std::string archive = folder + ".zip";
    std::string error;
    if (!ZipPacker::Pack(product.files, archive, error)) {
        product.failures.push_back(error);
        return product;
    }
    // Only what this export wrote goes: the packing folder is a name the
    // operator typed, and may hold files of his own.
    for (const std::string& file : product.files) ::unlink(file.c_str());
    if (::rmdir(folder.c_str()) != 0)
        product.failures.push_back("folder " + folder + " kept: " + std::strerror(errno));
    product.files.assign(1, archive);
    return product;
}

std::vector<std::string> SplitLabels(const std::string& serversList) {
    std::vector<std::string> labels;
    if (serversList.empty()) return labels;
    size_t begin = 0;
    for (;;) {
        const size_t slash = serversList.find('\\', begin);
        labels.push_back(serversList.substr(begin, slash - begin));
        if (slash == std::string::npos) break;
        begin = slash + 1;
    }
    return labels;
}

bool LaunchUploads(const std::vector<std::string>& files, const std::string& serversList,
                   CExportUploads* uploads, std::string& failure) {
    if (serversList.empty()) {
        failure = kNoServerSelected;
        return false;
    }
    if (!uploads) {
        failure = kNoUploads;
        return false;
    }
    return uploads->QueueUploads(files, SplitLabels(serversList), failure);
}

std::string FinalMessage(const std::vector<std::string>& files, bool ftp, bool launched,
                         const std::string& failure) {
    std::string text = "Export de données terminé.\n\nLes fichiers suivants ont été créés :";
    for (const std::string& file : files) text += "\n  " + file + "  ";
    if (ftp)
        text += launched ? "\n\nTransfert FTP lancé."
                         : "\n\nErreur de lancement transfert FTP : " + failure;
    return text;
}

}  // namespace ExportRun

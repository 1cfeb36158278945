/*
 * Turns a work list into passage files, one per detector and passage number, can pack them into
 * one zip archive, then queues their uploads and builds the closing message. Produce calls
 * PrepareDetectors to group records by detector, run the repeat filter and set handicaps. It then
 * splits each detector's kept records into passage lists and writes one file per list through
 * FileName and LineWriters. A failed file is recorded in the product and the run goes on; a bad
 * generic name, a folder that cannot be created or a stop request end the run. LaunchUploads and
 * FinalMessage then take the product, whose files list holds only files that were written.
 */
#include "export/CExportRun.h"

#include "base/CFolders.h"
#include "base/Text.h"
#include "export/CExportUploads.h"
#include "export/CLineWriters.h"
#include "export/CZipPacker.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ExportRun {

namespace {

// A detector text is part of a file name: a slash in it must not lead the
// file out of the export folder, and a control byte would make a name that
// no FTP server takes.
std::string SafeFilePart(std::string text) {
    // Bytes are replaced in place, so the part keeps its length: "a/b" becomes "a_b". The unsigned
    // cast lets bytes from 0x80 up, such as UTF-8, pass unchanged even where char is signed.
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
    }
    return text;
}

// Detection times keep the recorded time text and ignore the handicap; the other two types write
// the time less the handicap.
std::string WriteLines(const CDetectorExport& detector, const CWorkRefs& list, int type) {
    if (type == CExportOptions::DetectionTimes)
        return LineWriters::DetectionLines(list, detector.line.detectorId);
    return LineWriters::PassageLines(list, detector.line.detectorId, detector.line.handicap,
                                     type == CExportOptions::LogicaTimes);
}

}  // namespace

bool IsPlainNamePart(std::string_view name) {
    // Any "..", even inside a name such as "a..b", is refused.
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

// groups[i] matches lines[i] because DetectorLines pushes one group for each line it emits, in the
// same order.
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
        // The raw count is overwritten, so the line shows the passages left after the repeat
        // filter, not the raw detections.
        detector.line.count = static_cast<int>(detector.filtered.kept.size());
        detector.line.maxPasses = detector.filtered.maxPasses;
        // An empty lookup leaves the handicap at its default.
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
                       const CHandicapLookup& handicap, const std::function<bool()>& stopped) {
    CExportProduct product;
    const std::vector<CDetectorExport> detectors = PrepareDetectors(work, options.gap, handicap);
    // Nothing to write leaves no trace, not even a folder.
    if (detectors.empty()) return product;
    // This check comes after the empty check, so an empty work list reports nothing even when the
    // name is bad.
    if (!IsPlainNamePart(options.genericName)) {
        product.failures.push_back("the generic file name is not one plain file name");
        return product;
    }
    // With zip, the files wait in folder/generic, and the archive becomes folder/generic.zip.
    const std::string folder = options.zip ? PackingFolder(options) : options.folder;
    if (!CreateFolderPath(folder)) {
        // mkdir() says EEXIST for a plain file in the way.
        const int err = errno == EEXIST ? ENOTDIR : errno;
        // Each detector would have written one file per passage number. For example, maxPasses of
        // 3 and 1 give "(4 files not written)".
        int files = 0;
        for (const CDetectorExport& detector : detectors) files += detector.line.maxPasses;
        product.failures.push_back("cannot create the folder " + folder + ": " +
                                   std::strerror(err) + " (" + std::to_string(files) + " file" +
                                   Plural(files, EPlural::UnlessOne) + " not written)");
        return product;
    }

    for (const CDetectorExport& detector : detectors) {
        const std::vector<CWorkRefs> lists =
            PassageLists::PassageLists(detector.filtered.kept, detector.filtered.maxPasses);
        for (size_t n = 1; n <= lists.size(); ++n) {
            // Checked before each file: files already written stay listed and are neither packed
            // nor removed.
            if (stopped && stopped()) {
                product.failures.push_back("export stopped before its end");
                return product;
            }
            const std::string path = FileName(folder, options.genericName, detector.line.detectorId,
                                              static_cast<int>(n), options.type);
            std::string error;
            // A failed write is recorded, and the run goes on with the next file.
            if (LineWriters::WriteFile(path, WriteLines(detector, lists[n - 1], options.type),
                                       &error))
                product.files.push_back(path);
            else
                product.failures.push_back(error);
        }
    }
    if (!options.zip) return product;
    if (product.files.empty()) {
        // Nothing to pack; the folder goes unless it holds files of its own.
        ::rmdir(folder.c_str());
        return product;
    }

    const std::string archive = folder + ".zip";
    std::string error;
    // When packing fails, the loose files stay on the disk and in product.files, so they are still
    // announced.
    if (!ZipPacker::Pack(product.files, archive, error)) {
        product.failures.push_back(error);
        return product;
    }
    // Only what this export wrote goes: the packing folder is a name the
    // operator typed, and may hold files of his own.
    for (const std::string& file : product.files) ::unlink(file.c_str());
    // A folder that still holds files of the operator's stays, as it should.
    if (::rmdir(folder.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST)
        product.failures.push_back("folder " + folder + " kept: " + std::strerror(errno));
    // The archive replaces the list only after it was packed.
    product.files.assign(1, archive);
    return product;
}

std::vector<std::string> SplitLabels(const std::string& serversList) {
    std::vector<std::string> labels;
    if (serversList.empty()) return labels;
    size_t begin = 0;
    for (;;) {
        // At the last label find gives npos, and substr takes the rest. For example, "A\B\" gives
        // "A", "B" and "", while an empty list gives no label.
        const size_t slash = serversList.find('\\', begin);
        labels.push_back(serversList.substr(begin, slash - begin));
        if (slash == std::string::npos) break;
        begin = slash + 1;
    }
    return labels;
}

CUploadLaunch LaunchUploads(const std::vector<std::string>& files, const std::string& serversList,
                            CExportUploads* uploads) {
    CUploadLaunch launch;
    // A list that begins or ends with a backslash holds an empty label,
    // which names no server.
    std::vector<std::string> labels = SplitLabels(serversList);
    // Only empty labels go; duplicates stay.
    std::erase(labels, std::string());
    if (labels.empty()) {
        launch.failure = kNoServerSelected;
        return launch;
    }
    if (!uploads) {
        launch.failure = kNoUploads;
        return launch;
    }
    launch = uploads->QueueUploads(files, labels);
    // No server and no failure text means every label was unknown, so the text lists them.
    if (!launch.Launched() && launch.failure.empty())
        launch.failure = UnknownServersText(launch.unknownLabels);
    return launch;
}

std::string UnknownServersText(const std::vector<std::string>& labels) {
    std::string text = kUnknownServers;
    for (size_t i = 0; i < labels.size(); ++i) text += (i == 0 ? "" : ", ") + labels[i];
    return text;
}

std::string FinalMessage(const CExportProduct& product, bool ftp, const CUploadLaunch& launch) {
    std::string text;
    if (product.files.empty()) {
        text = "Export failed: no file was written.";
    } else {
        text = "Export de données terminé.\n\nLes fichiers suivants ont été créés :";
        for (const std::string& file : product.files) text += "\n  " + file + "  ";
    }
    if (!product.failures.empty()) {
        // The heading appears only after a file list; with no file, the failures follow "Export
        // failed".
        if (!product.files.empty()) text += "\n\nNot written:";
        for (const std::string& failure : product.failures) text += "\n  " + failure;
    }
    // No file, no upload: there is nothing to say about the transfer.
    if (!ftp || product.files.empty()) return text;
    if (!launch.Launched())
        return text + "\n\nErreur de lancement transfert FTP : " + launch.failure;
    // All labels were known, so the servers go unnamed; otherwise the servers that got jobs are
    // listed, then the unknown labels.
    if (launch.unknownLabels.empty()) return text + "\n\nTransfert FTP lancé.";
    text += "\n\nTransfert FTP lancé :";
    for (size_t i = 0; i < launch.servers.size(); ++i)
        text += (i == 0 ? " " : ", ") + launch.servers[i];
    return text + "\n" + UnknownServersText(launch.unknownLabels);
}

}  // namespace ExportRun

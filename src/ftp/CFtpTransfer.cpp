/*
 * Runs one upload, download or listing through an FTP client. Each run connects and, when a
 * directory is given, changes to it before the transfer. Transfers report the job through `report`
 * as it goes from Started to Transferring to Done or Failed. They return 0 on success, 1 for a
 * failed transfer or refused name, -1 for a missing upload source, -2 when the connection fails
 * and -3 when the directory cannot be reached. An upload goes to a ".lock" name and is renamed; a
 * download goes to a temporary local file that replaces the target only when whole.
 */
#include "ftp/CFtpTransfer.h"

#include "base/CAtomicFile.h"
#include "base/COwnFiles.h"
#include "base/Text.h"
#include "ftp/CFtpListing.h"
#include "ftp/CFtpServerFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The fixed text of a failure, then why.
std::string WithReason(std::string text, const CFtpError& error) {
    // An empty reason leaves the fixed text alone.
    if (!error.text.empty()) text += " - " + error.text;
    return text;
}

// Connects and goes to the job's directory: read, change, read again.
int ConnectAndChangeDirectory(CFtpClient& client, const std::string& site, const std::string& user,
                              const std::string& password, bool passive,
                              const std::string& directory, std::string& errorText) {
    CFtpError error;
    if (!client.Connect(site, user, password, passive, error)) {
        errorText = WithReason(FormatFtpText(CFtpTransfer::kCannotConnect, site), error);
        return -2;
    }
    const std::string wanted(Trim(directory));
    // A directory of only blanks means staying where the login put the session.
    if (wanted.empty()) return 0;
    std::string current;
    // The directory is read, changed and read again, and each step fails with its own message
    // text.
    if (!client.CurrentDirectory(current, error)) {
        errorText = WithReason(FormatFtpCode(CFtpTransfer::kGetDirectory1, error.code), error);
        return -3;
    }
    if (!client.ChangeDirectory(wanted, error)) {
        errorText = WithReason(FormatFtpCode(CFtpTransfer::kSetDirectory, error.code), error);
        return -3;
    }
    if (!client.CurrentDirectory(current, error)) {
        errorText = WithReason(FormatFtpCode(CFtpTransfer::kGetDirectory2, error.code), error);
        return -3;
    }
    return 0;
}

}  // namespace

std::string FormatFtpText(const char* format, const std::string& text) {
    return Format(format, text.c_str());
}

std::string FormatFtpCode(const char* format, int code) {
    // The format receives the code twice, as signed and as unsigned, and uses whichever it names.
    return Format(format, code, static_cast<unsigned>(code));
}

CFtpTransfer::ERemoteName CFtpTransfer::ClassifyRemoteName(std::string_view name) {
    // Control bytes are checked first, so a name with both a control byte and a slash counts as
    // ControlCharacters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return ERemoteName::ControlCharacters;
    // "a..b.csv" stays where it is put: only a path element can move.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string_view::npos)
        return ERemoteName::LeavesFolder;
    return ERemoteName::Plain;
}

int CFtpTransfer::RunUpload(CFtpJob& job, CFtpClient& client, const Report& report) {
    job.startTick = std::chrono::steady_clock::now();
    job.status = CFtpJob::kStarted;
    job.errorText.clear();
    report(job);

    FilePtr source(std::fopen(job.localPath.c_str(), job.binary ? "rb" : "r"), &std::fclose);
    // The source is opened before connecting, so a missing file fails with -1 without any network
    // traffic.
    if (!source) {
        job.errorText = FormatFtpText(kSourceMissing, job.localPath);
        job.status = CFtpJob::kFailed;
        report(job);
        return -1;
    }
    const int connected =
        ConnectAndChangeDirectory(client, job.site, job.user, job.password, job.putPassive,
                                  job.remoteDirectory, job.errorText);
    if (connected != 0) {
        job.status = CFtpJob::kFailed;
        report(job);
        return connected;
    }

    // A reader of the server sees the old file, no file or the new one whole:
    // a part-sent file only ever exists under the lock name.
    const std::string lockName = job.remoteName + ".lock";
    CFtpError error;
    // The results of both deletes are not checked, since neither file needs to exist.
    client.Delete(job.remoteName, error);
    client.Delete(lockName, error);

    job.status = CFtpJob::kTransferring;
    job.bytesDone = 0;
    bool readFailed = false;
    // Returns the bytes read, 0 at end of file and -1 on a read error; readFailed lets the message
    // name the local file rather than the network.
    const CFtpClient::Reader read = [&](char* buffer, size_t size) -> long {
        const size_t got = std::fread(buffer, 1, size, source.get());
        if (got == 0 && std::ferror(source.get())) {
            readFailed = true;
            return -1;
        }
        job.bytesDone += static_cast<int64_t>(got);
        return static_cast<long>(got);
    };
    if (!client.Upload(lockName, read, {}, error)) {
        job.errorText = readFailed ? "Cannot read " + job.localPath : error.text;
    } else if (!client.Rename(lockName, job.remoteName, error)) {
        job.errorText = error.text;
    }
    // errorText was cleared at the start, so it is empty only when this run succeeded.
    job.status = job.errorText.empty() ? CFtpJob::kDone : CFtpJob::kFailed;
    report(job);
    return job.errorText.empty() ? 0 : 1;
}

int CFtpTransfer::RunDownload(CFtpJob& job, CFtpClient& client, const Report& report,
                              const CFtpClient::Progress& progress) {
    job.startTick = std::chrono::steady_clock::now();
    job.status = CFtpJob::kStarted;
    job.errorText.clear();
    report(job);

    // The name is checked before connecting, and the message shows it with its control bytes
    // escaped.
    if (ClassifyRemoteName(job.remoteName) != ERemoteName::Plain) {
        job.errorText = kUnsafeName + EscapeLineBreaks(job.remoteName, std::string::npos,
                                                       EEscape::EveryControlByte);
        job.status = CFtpJob::kFailed;
        report(job);
        return 1;
    }
    const int connected =
        ConnectAndChangeDirectory(client, job.site, job.user, job.password, job.getPassive,
                                  job.remoteDirectory, job.errorText);
    if (connected != 0) {
        job.status = CFtpJob::kFailed;
        report(job);
        return connected;
    }

    job.status = CFtpJob::kTransferring;
    job.bytesDone = 0;
    // The file arrives under a temporary name beside its own and replaces it
    // only whole: a failed download leaves the previous file as it was. It
    // can be fetched again, so it is not worth a wait for the disk.
    const std::optional<std::string> refusal = COwnFiles::Refusal(job.localPath);
    std::optional<CAtomicFile> file;
    if (!refusal)
        file.emplace(job.localPath, 0644, CAtomicFile::EMode::Exactly, CAtomicFile::EFlush::Skip);
    if (refusal) {
        job.errorText = *refusal;
    } else if (!file->IsOpen()) {
        job.errorText = "Cannot create " + job.localPath + ": " + std::strerror(file->Errno());
    } else {
        bool writeFailed = false;
        const CFtpClient::Writer write = [&](const char* data, size_t size) {
            if (!file->Write(std::string_view(data, size))) {
                writeFailed = true;
                return false;
            }
            job.bytesDone += static_cast<int64_t>(size);
            return true;
        };
        CFtpError error;
        const bool got = client.Download(job.remoteName, write, progress, error);
        // A write failure is tested first because it aborts the download. Otherwise 550 means the
        // remote file is missing, any other 4xx or 5xx reply, such as 425, gives kGetFailed, and
        // anything else keeps the client's text.
        if (!got) {
            if (writeFailed)
                job.errorText = "Cannot write " + job.localPath + " (disk full?)";
            else if (error.code == 550)
                job.errorText = WithReason(kRemoteMissing, error);
            else if (error.code >= 400 && error.code < 600)
                job.errorText = WithReason(kGetFailed, error);
            else
                job.errorText = error.text;
        } else if (!file->Commit()) {
            job.errorText = "Cannot write " + job.localPath + ": " + std::strerror(file->Errno());
        }
    }
    job.status = job.errorText.empty() ? CFtpJob::kDone : CFtpJob::kFailed;
    report(job);
    return job.errorText.empty() ? 0 : 1;
}

int CFtpTransfer::ListRemoteFiles(CFtpClient& client, const CFtpServer& server, bool passive,
                                  std::string_view mask, std::vector<CFtpFileDesc>& files,
                                  std::string& errorText) {
    CFtpError error;
    if (!client.Connect(server.site, server.user, server.password, passive, error)) {
        errorText = WithReason(FormatFtpText(kCannotConnect, server.site), error);
        return -2;
    }
    const std::string directory(Trim(server.directory));
    // Unlike the transfers, the listing changes directory without reading it before or after.
    if (!directory.empty() && !client.ChangeDirectory(directory, error)) {
        errorText = WithReason(FormatFtpCode(kSetDirectory, error.code), error);
        return -3;
    }
    std::vector<CFtpFileDesc> all;
    if (!client.List(all, error)) {
        errorText = error.text;
        return 1;
    }
    for (CFtpFileDesc& file : all)
        if (MatchesFtpMask(file.name, mask)) files.push_back(std::move(file));
    return 0;
}

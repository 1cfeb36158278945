#pragma once

#include "ftp/CFtpClient.h"
#include "ftp/CFtpJob.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Runs transfer jobs and listings on an FTP session. Each job reports exactly
// twice through `report`: its start (status 1) and its end (3, or 6 with the
// reason in its error text). Any thread; blocking.
class CFtpTransfer final {
public:
    CFtpTransfer() = delete;

    using Report = std::function<void(const CFtpJob&)>;

    static constexpr const char* kSourceMissing = "Can't open sourceFile %s";
    static constexpr const char* kCannotConnect = "Can't connect to site %s";
    static constexpr const char* kGetDirectory1 = "GetCurrentDirectory (1) Error: %d (0x%X)";
    static constexpr const char* kSetDirectory = "SetCurrentDirectory Error: %d (0x%X)";
    static constexpr const char* kGetDirectory2 = "GetCurrentDirectory (2) Error: %d (0x%X)";
    static constexpr const char* kGetFailed = "M$ FtpGetFile failed";
    static constexpr const char* kRemoteMissing =
        "Unknown extended error. Possible cause: remote file does not exist.";
    static constexpr const char* kUnsafeName = "Remote file name refused, it is not a plain name: ";

    // The failures of the connection and of the directory steps keep their
    // fixed text and add the reason, the server's own reply when it gave one
    // ("... - 530 Login incorrect.").

    // Sends the local file under the remote name through "<name>.lock" and a
    // rename, the old files of both names deleted first. 0 done, 1 failed
    // with an error text, -1 local file missing, -2 no connection, -3 remote
    // directory failure.
    static int RunUpload(CFtpJob& job, CFtpClient& client, const Report& report);

    // Fetches the remote file into the local path, replacing it only once the
    // whole file has arrived. 0 done, 1 failed with an error text, -2 no
    // connection, -3 remote directory failure.
    static int RunDownload(CFtpJob& job, CFtpClient& client, const Report& report,
                           const CFtpClient::Progress& progress = {});

    // The files of the server's directory whose name matches `mask`. 0, or an
    // error text and 1 (network error), -2 (no connection) or -3 (no such
    // remote directory).
    static int ListRemoteFiles(CFtpClient& client, const CFtpServer& server, bool passive,
                               std::string_view mask, std::vector<CFtpFileDesc>& files,
                               std::string& error);

    // What a listed name is as the name of a local file: a plain name, one
    // that could land outside the chosen folder (empty, ".", "..", or holding
    // "/" or "\"), or one holding control characters, which no box writes
    // and which could drive the operator's terminal.
    enum class ERemoteName { Plain, LeavesFolder, ControlCharacters };
    static ERemoteName ClassifyRemoteName(std::string_view name);
};

// printf for one int argument, or one text.
std::string FormatFtpText(const char* format, const std::string& text);
std::string FormatFtpCode(const char* format, int code);

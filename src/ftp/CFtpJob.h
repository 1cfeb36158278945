#pragma once

#include "ftp/CFtpServer.h"

#include <chrono>
#include <cstdint>
#include <string>

class CHost;
class CLog;

// One file to move between this computer and one FTP server: an upload (an
// export file) or a download (a box file).
//
// The fields follow the job record the other programs of the timing system
// know, in its order. serverLabel, totalBytes, bytesDone, upload and
// startTick are filled but read by nothing here; they stay so that the
// record stays whole.
struct CFtpJob {
    enum EStatus : int { kStarted = 1, kTransferring = 2, kDone = 3, kFailed = 6 };

    std::string localPath;   // source of an upload, destination of a download
    std::string remoteName;  // relative to the remote directory
    bool binary = false;
    std::string serverLabel;
    std::string site;
    std::string user;
    std::string password;
    std::string remoteDirectory;  // empty: stay where the login puts us
    int64_t totalBytes = 0;       // size of the local file when it was set
    int64_t bytesDone = 0;
    std::string errorText;
    int status = 0;
    bool upload = true;
    std::chrono::steady_clock::time_point startTick;
    bool putPassive = true;
    bool getPassive = true;

    // A job whose server and passive flags come from [FtpSettings] (`SiteLabel`,
    // `Site`, `User`, `Password`, `Directory`, `BPutInPassiveMode`,
    // `BGetInPassiveMode`).
    static CFtpJob Create(bool upload);

    void SetServer(const CFtpServer& server);
    // Also binary = true and totalBytes = the file's size (0 when missing).
    void SetLocalPath(const std::string& path);
    void SetRemoteName(const std::string& name) { remoteName = name; }
};

// The log line of a job's progress report: its start, its end, or its failure
// with the reason; empty for the other states.
std::string FtpProgressLine(const CFtpJob& job);

// Hands the job's progress report to the window thread, which logs it. Any
// thread; the job is copied.
void PostFtpProgress(CHost& host, CLog& log, const CFtpJob& job);

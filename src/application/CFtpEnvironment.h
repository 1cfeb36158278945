#pragma once

#include "ftp/CFtpClient.h"

#include <string>

class CHost;
class CLog;

// What the box-file download needs from the program: the host (messages,
// questions, sounds, posted results), the log, the server file, the
// documents folder (the default download folder is there) and the FTP
// client.
struct CFtpEnvironment {
    CHost& host;
    CLog& log;
    std::string serverFile;
    std::string documentsFolder;
    CFtpClientFactory clientFactory;
};

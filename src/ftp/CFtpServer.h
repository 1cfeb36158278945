#pragma once

#include <string>
#include <vector>

// One FTP server the operator defined, chosen by its label. The site is a host
// name or address, optionally "ftps://" in front (FTP over TLS) and ":PORT"
// behind; the directory is where to go after logging in (empty: stay).
struct CFtpServer {
    std::string label;
    std::string site;
    std::string user;
    std::string password;
    std::string directory;

    bool operator==(const CFtpServer&) const = default;
};

using CFtpServerList = std::vector<CFtpServer>;

#pragma once

#include <string>

// Where a server's site field points: "host", "host:PORT", "[v6 address]:PORT",
// each optionally behind "ftp://" or "ftps://" (FTP over TLS, explicit: the
// session starts in clear and must switch to TLS before logging in). A bare
// host is plain FTP on port 21, as server files written for other programs
// of the timing system expect.
struct CFtpSite {
    static constexpr int kDefaultPort = 21;

    bool tls = false;
    std::string host;  // without brackets
    int port = kDefaultPort;

    // False for a site that is empty or holds anything that is not a host
    // name, an address and a port (a path, a user, blanks...), so that a site
    // can never change the URL built from it.
    static bool Parse(const std::string& site, CFtpSite& out);

    // "ftp://host:port/", the address given to the FTP library (TLS is asked
    // for separately).
    std::string BaseUrl() const;
};

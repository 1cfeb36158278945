#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One file of a remote listing.
struct CFtpFileDesc {
    std::string name;
    int64_t size = 0;

    bool operator==(const CFtpFileDesc&) const = default;
};

// How long a dead server may hold a transfer: the connection (and the login)
// must be made within `connectSeconds`, and a transfer or a command that moves
// no byte for `stallSeconds` fails.
struct CFtpLimits {
    int connectSeconds = 15;
    int stallSeconds = 60;
};

// Why the last operation failed: the server's reply code when it answered
// (550...), else the library's own error number, and a text for the operator.
struct CFtpError {
    int code = 0;
    std::string text;
};

// The FTP session a transfer job or a listing runs on: the operations of a
// classic FTP client, each acting on the one connection that Connect() made,
// in the server's current directory. Used by one thread at a time, except
// Cancel().
class CFtpClient {
public:
    // Fills `buffer` with up to `size` bytes; returns their number, 0 at the
    // end, -1 on a read error.
    using Reader = std::function<long(char* buffer, size_t size)>;
    // Takes the next bytes; false stops the transfer (disk full...).
    using Writer = std::function<bool(const char* data, size_t size)>;
    // Bytes moved so far and the whole size (0 when unknown).
    using Progress = std::function<void(int64_t done, int64_t total)>;

    virtual ~CFtpClient() = default;

    // Connects to `site` (see CFtpSite) and logs in, in passive mode or
    // active mode. False: no session.
    virtual bool Connect(const std::string& site, const std::string& user,
                         const std::string& password, bool passive, CFtpError& error) = 0;
    virtual bool CurrentDirectory(std::string& directory, CFtpError& error) = 0;
    virtual bool ChangeDirectory(const std::string& directory, CFtpError& error) = 0;
    virtual bool Delete(const std::string& name, CFtpError& error) = 0;
    virtual bool Rename(const std::string& from, const std::string& to, CFtpError& error) = 0;
    // Binary transfers.
    virtual bool Upload(const std::string& name, const Reader& read, const Progress& progress,
                        CFtpError& error) = 0;
    virtual bool Download(const std::string& name, const Writer& write, const Progress& progress,
                          CFtpError& error) = 0;
    // The plain files of the current directory, in the server's order.
    virtual bool List(std::vector<CFtpFileDesc>& files, CFtpError& error) = 0;
    // Any thread: the running operation, and every later one, fails as soon
    // as it can.
    virtual void Cancel() = 0;
};

using CFtpClientFactory = std::function<std::unique_ptr<CFtpClient>()>;

#pragma once

#include "ftp/CFtpClient.h"
#include "ftp/CFtpSite.h"

#include <atomic>
#include <string>
#include <vector>

typedef void CURL;

// The FTP session over libcurl. One easy handle keeps the control connection
// between operations; every operation after Connect() is one request on it
// that sends its commands as "quote" commands, with curl told never to change
// directory on its own (FTPFILE_NOCWD and names relative to the current
// directory), so the server's current directory is the one the job chose.
//
// A site "ftps://..." requires TLS on both channels and checks the server's
// certificate against the system's authorities, or against `caFile` when one
// is given. The usual proxy environment is honoured (ftp_proxy, all_proxy,
// no_proxy; none by default): an HTTP proxy is asked for a tunnel, so that
// the commands above still reach the server itself.
class CCurlFtpClient final : public CFtpClient {
public:
    explicit CCurlFtpClient(CFtpLimits limits = {}, std::string caFile = {});
    ~CCurlFtpClient() override;
    CCurlFtpClient(const CCurlFtpClient&) = delete;
    CCurlFtpClient& operator=(const CCurlFtpClient&) = delete;

    bool Connect(const std::string& site, const std::string& user, const std::string& password,
                 bool passive, CFtpError& error) override;
    bool CurrentDirectory(std::string& directory, CFtpError& error) override;
    bool ChangeDirectory(const std::string& directory, CFtpError& error) override;
    bool Delete(const std::string& name, CFtpError& error) override;
    bool Rename(const std::string& from, const std::string& to, CFtpError& error) override;
    bool Upload(const std::string& name, const Reader& read, const Progress& progress,
                CFtpError& error) override;
    bool Download(const std::string& name, const Writer& write, const Progress& progress,
                  CFtpError& error) override;
    bool List(std::vector<CFtpFileDesc>& files, CFtpError& error) override;
    void Cancel() override { m_cancel = true; }

    // The factory the program uses: the default limits and [FtpSettings]
    // CaFile.
    static CFtpClientFactory Factory(CFtpLimits limits = {});

private:
    struct CRequest;
    // Runs one request on the session: the quote commands, then the transfer
    // of `path` (relative to the current directory) when the request has one.
    bool Perform(const CRequest& request, CFtpError& error);
    // The library started, no cancel came, and no command holds a control
    // character.
    bool CanPerform(const CRequest& request, CFtpError& error) const;
    // The site's URL, with the escaped path of the request's transfer.
    bool RequestUrl(const CRequest& request, std::string& url, CFtpError& error) const;
    // The connection, login, limits, replies and cancel of every request;
    // curl writes its error text into `errorBuffer` (CURL_ERROR_SIZE bytes).
    void SetSessionOptions(char* errorBuffer);
    // What the request moves: nothing, an upload, a download or a listing.
    void SetTransferOptions(const CRequest& request);
    // The server dropped the session and curl logged in again on its own.
    bool SessionStartedAgain() const;
    // The failure of a request that ended with curl's `result` (a CURLcode).
    CFtpError Failure(int result, const char* errorBuffer) const;
    // The last reply line the server sent ("530 Login incorrect."), empty
    // when none, and its code (0 when none).
    std::string LastReplyLine() const;
    int LastReplyCode() const;

    CURL* m_curl = nullptr;
    const CFtpLimits m_limits;
    const std::string m_caFile;
    CFtpSite m_site;
    std::string m_user;
    std::string m_password;
    bool m_passive = true;
    bool m_connected = false;
    std::atomic<bool> m_cancel{false};
    std::vector<std::string> m_replies;
    // Set while a transfer runs.
    const Reader* m_reader = nullptr;
    const Writer* m_writer = nullptr;
    const Progress* m_progress = nullptr;
    int64_t m_total = 0;
    bool m_writeFailed = false;
};

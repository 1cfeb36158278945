/*
 * Runs the FTP client operations as libcurl requests on one easy handle, so the control connection
 * and the server's current directory carry over between calls. Each public operation builds a
 * CRequest (quote commands, an optional path, a transfer kind) and hands it to Perform, which
 * checks it, resets and sets up the handle, runs it and turns a failure into a CFtpError. The
 * server's reply lines of the latest request are collected in m_replies by the header callback,
 * and later steps read them: reply codes, the PWD answer, FEAT features, and the check for a new
 * greeting. Upload and Download point m_reader, m_writer and m_progress at the caller's functions
 * only for the length of their request.
 */
#include "ftp/CCurlFtpClient.h"

#include "base/CSettingsRegistry.h"
#include "ftp/CFtpListing.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

// Replies of a hostile server are bounded like every other input.
constexpr size_t kMaxReplyLines = 2000;
// Longer reply lines are cut to this size, and a listing larger than 16 MiB makes the listing
// request fail.
constexpr size_t kMaxReplyLine = 1024;
constexpr size_t kMaxListingBytes = 16 * 1024 * 1024;

void GlobalInit() {
    // curl_global_init is not thread safe, so call_once runs it exactly once, even when clients
    // are built on several threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CSlist {
    // The strings are copied into the list, and the destructor frees it; curl keeps only the
    // pointer, so the list must outlive curl_easy_perform.
    curl_slist* list = nullptr;
    ~CSlist() { curl_slist_free_all(list); }
    void Add(const std::string& text) { list = curl_slist_append(list, text.c_str()); }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* replies = static_cast<std::vector<std::string>*>(user);
    const size_t bytes = size * count;
    // Each call holds one reply line; a line of 3000 bytes keeps its first 1024. Past 2000 lines,
    // further lines are dropped. Returning the full byte count keeps curl from failing the
    // transfer.
    std::string line(data, std::min(bytes, kMaxReplyLine));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (replies->size() < kMaxReplyLines) replies->push_back(std::move(line));
    return bytes;
}

size_t OnListing(char* data, size_t size, size_t count, void* user) {
    auto* text = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    // Returning less than `bytes` makes curl stop with a write error, so a listing that would pass
    // 16 MiB fails instead of growing.
    if (text->size() + bytes > kMaxListingBytes) return 0;
    text->append(data, bytes);
    return bytes;
}

// A reply is the server's text: one that repeats the password must not carry
// it into the log.
std::string WithoutSecret(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    // The search starts again 4 bytes after the match, just past the inserted "****".
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
        text.replace(at, secret.size(), "****");
    return text;
}

bool HasControlChar(const std::string& text) {
    // A CR or LF inside a command would end it and start another one on the control connection.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

struct CCurlFtpClient::CRequest {
    enum class EKind { Commands, Upload, Download, List };
    EKind kind = EKind::Commands;
    std::vector<std::string> quotes;
    std::string path;
    std::string listCommand;
    std::string* listing = nullptr;
};

CCurlFtpClient::CCurlFtpClient(CFtpLimits limits, std::string caFile)
    : m_limits(limits), m_caFile(std::move(caFile)) {
    GlobalInit();
    m_curl = curl_easy_init();
}

CCurlFtpClient::~CCurlFtpClient() {
    if (m_curl) curl_easy_cleanup(m_curl);
}

CFtpClientFactory CCurlFtpClient::Factory(CFtpLimits limits) {
    return [limits] {
        return std::make_unique<CCurlFtpClient>(limits, CSettingsRegistry::Read(Ini::Ftp::CaFile));
    };
}

std::string CCurlFtpClient::LastReplyLine() const {
    // Continuation lines of a multi-line reply ("226-...") are skipped. The answer is the last
    // line of three digits followed by a space or by nothing ("226 Done").
    for (auto it = m_replies.rbegin(); it != m_replies.rend(); ++it) {
        const std::string& line = *it;
        if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
            std::isdigit(static_cast<unsigned char>(line[1])) &&
            std::isdigit(static_cast<unsigned char>(line[2])) &&
            (line.size() == 3 || line[3] == ' '))
            return line;
    }
    return {};
}

int CCurlFtpClient::LastReplyCode() const {
    const std::string line = LastReplyLine();
    return line.empty() ? 0 : std::stoi(line.substr(0, 3));
}

bool CCurlFtpClient::Perform(const CRequest& request, CFtpError& error) {
    // The reply lines are cleared first, so that reply codes and SessionStartedAgain see only this
    // request's replies.
    m_replies.clear();
    if (!CanPerform(request, error)) return false;
    // Keeps the live connection; every option is set again below.
    curl_easy_reset(m_curl);
    std::string url;
    if (!RequestUrl(request, url, error)) return false;
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    char errorBuffer[CURL_ERROR_SIZE] = {};
    SetSessionOptions(errorBuffer);
    // Declared before curl_easy_perform, so the command list stays alive for the whole request.
    CSlist quotes;
    for (const std::string& quote : request.quotes) quotes.Add(quote);
    if (quotes.list) curl_easy_setopt(m_curl, CURLOPT_QUOTE, quotes.list);
    SetTransferOptions(request);

    const CURLcode result = curl_easy_perform(m_curl);
    // On the first Connect, m_connected is still false, so the expected greeting does not count as
    // a dropped session.
    if (result == CURLE_OK && SessionStartedAgain()) {
        error = {0, "The server closed the FTP session"};
        return false;
    }
    if (result == CURLE_OK) return true;
    error = Failure(result, errorBuffer);
    return false;
}

bool CCurlFtpClient::CanPerform(const CRequest& request, CFtpError& error) const {
    if (!m_curl) {
        error = {0, "The FTP library could not start"};
        return false;
    }
    if (m_cancel) {
        // An earlier Cancel() fails every later request before anything is sent.
        error = {CURLE_ABORTED_BY_CALLBACK, "Transfer cancelled"};
        return false;
    }
    for (const std::string& quote : request.quotes) {
        if (HasControlChar(quote)) {
            error = {0, "A name holds a control character"};
            return false;
        }
    }
    return true;
}

bool CCurlFtpClient::RequestUrl(const CRequest& request, std::string& url, CFtpError& error) const {
    url = m_site.BaseUrl();
    if (request.path.empty()) return true;
    // curl_easy_escape turns '/' into %2F, so the name stays one element relative to the current
    // directory.
    char* escaped =
        curl_easy_escape(m_curl, request.path.data(), static_cast<int>(request.path.size()));
    if (!escaped) {
        error = {0, "Out of memory"};
        return false;
    }
    url += escaped;
    curl_free(escaped);
    return true;
}

void CCurlFtpClient::SetSessionOptions(char* errorBuffer) {
    CURL* curl = m_curl;
    // Only the ftp scheme is accepted. TLS is asked for further down through CURLOPT_USE_SSL.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The proxy comes from the environment; through an HTTP proxy FTP is
    // tunnelled, since a proxy that speaks FTP for us would drop the quote
    // commands.
    curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
    // A host name lookup still running never holds a cancelled request.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_limits.connectSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>(m_limits.stallSeconds));
    // Less than 1 byte per second for stallSeconds (60 by default) ends the transfer with
    // CURLE_OPERATION_TIMEDOUT.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_limits.stallSeconds));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &m_replies);
    // Turns the progress callback on. Its non-zero return is how a Cancel() from another thread
    // aborts a running transfer, with CURLE_ABORTED_BY_CALLBACK.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(
        curl, CURLOPT_XFERINFOFUNCTION,
        +[](void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
            auto* self = static_cast<CCurlFtpClient*>(user);
            if (self->m_cancel) return 1;
            if (self->m_progress && *self->m_progress) {
                // An upload reports upNow, and anything else reports downNow. m_total is always 0
                // here, so the total is curl's download size.
                const int64_t total = self->m_total ? self->m_total : downTotal;
                (*self->m_progress)(self->m_reader ? upNow : downNow, total);
            }
            return 0;
        });
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    if (m_site.tls) {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        // RFC 4217's AUTH TLS, not the older AUTH SSL that curl tries first.
        curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        if (!m_caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, m_caFile.c_str());
    }
    // Active mode: "-" lets curl choose the local address for the PORT command.
    if (!m_passive) curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
}

void CCurlFtpClient::SetTransferOptions(const CRequest& request) {
    CURL* curl = m_curl;
    switch (request.kind) {
        case CRequest::EKind::Commands:
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            break;
        case CRequest::EKind::Upload:
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(
                curl, CURLOPT_READFUNCTION,
                +[](char* buffer, size_t size, size_t count, void* user) {
                    auto* self = static_cast<CCurlFtpClient*>(user);
                    // A reader result of -1 becomes CURL_READFUNC_ABORT, which fails the upload.
                    const long got = (*self->m_reader)(buffer, size * count);
                    if (got < 0) return static_cast<size_t>(CURL_READFUNC_ABORT);
                    return static_cast<size_t>(got);
                });
            curl_easy_setopt(curl, CURLOPT_READDATA, this);
            break;
        case CRequest::EKind::Download:
            curl_easy_setopt(
                curl, CURLOPT_WRITEFUNCTION,
                +[](char* data, size_t size, size_t count, void* user) {
                    auto* self = static_cast<CCurlFtpClient*>(user);
                    if (!(*self->m_writer)(data, size * count)) {
                        // The flag tells Failure that the local write failed, rather than the
                        // network. Returning 0 makes curl stop with a write error.
                        self->m_writeFailed = true;
                        return static_cast<size_t>(0);
                    }
                    return size * count;
                });
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
            break;
        case CRequest::EKind::List:
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.listCommand.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnListing);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, request.listing);
            break;
    }
}

// curl logs in again by itself when the server dropped the session; the
// directory the job chose would then be lost without a word. A new session
// starts with the server's greeting.
bool CCurlFtpClient::SessionStartedAgain() const {
    // Any reply starting with "220" counts, since only a new login brings the greeting.
    return m_connected &&
           std::any_of(m_replies.begin(), m_replies.end(),
                       [](const std::string& line) { return line.rfind("220", 0) == 0; });
}

CFtpError CCurlFtpClient::Failure(int result, const char* errorBuffer) const {
    CFtpError error;
    const int reply = LastReplyCode();
    // A server refusal wins over curl's code. A quote failing with "550 No such file" gives code
    // 550, even though curl returned a quote error.
    error.code = reply >= 400 ? reply : result;
    // The texts are chosen in a fixed order: timeout, cancel, failed local write, the server's
    // reply with the password masked, then curl's own message.
    if (result == CURLE_OPERATION_TIMEDOUT)
        error.text = "No answer from the server for " + std::to_string(m_limits.stallSeconds) +
                     " seconds: transfer abandoned";
    else if (result == CURLE_ABORTED_BY_CALLBACK)
        error.text = "Transfer cancelled";
    else if (m_writeFailed)
        error.text = "Cannot write the local file (disk full?)";
    else if (reply >= 400)
        error.text = WithoutSecret(LastReplyLine(), m_password);
    else
        error.text =
            errorBuffer[0] ? errorBuffer : curl_easy_strerror(static_cast<CURLcode>(result));
    if (error.text.size() > 1024) error.text.resize(1024);
    return error;
}

bool CCurlFtpClient::Connect(const std::string& site, const std::string& user,
                             const std::string& password, bool passive, CFtpError& error) {
    // Cleared first, so a failed Connect leaves no session, and the greeting of this login is not
    // taken for a reconnection.
    m_connected = false;
    if (!CFtpSite::Parse(site, m_site)) {
        error = {0, "Invalid site: " + site};
        return false;
    }
    // The user and password go into the USER and PASS commands, where a CR or LF would split them.
    if (HasControlChar(user) || HasControlChar(password)) {
        error = {0, "The user or the password holds a control character"};
        return false;
    }
    m_user = user;
    m_password = password;
    m_passive = passive;
    // Logs in (and, for TLS, checks the certificate) without a transfer.
    m_connected = Perform(CRequest{}, error);
    return m_connected;
}

bool CCurlFtpClient::CurrentDirectory(std::string& directory, CFtpError& error) {
    CRequest request;
    request.quotes = {"PWD"};
    if (!Perform(request, error)) return false;
    // 257 "<dir>" is the current directory; a quote inside is doubled.
    for (auto it = m_replies.rbegin(); it != m_replies.rend(); ++it) {
        // The reply is searched from the newest line. For 257 "/a""b" is current, the loop gives
        // /a"b and stops at the closing quote. A 257 line with no quote, or with no closing quote,
        // breaks out of the loop to the error below.
        if (it->rfind("257", 0) != 0) continue;
        const size_t open = it->find('"');
        if (open == std::string::npos) break;
        directory.clear();
        for (size_t i = open + 1; i < it->size(); ++i) {
            if ((*it)[i] != '"') {
                directory += (*it)[i];
            } else if (i + 1 < it->size() && (*it)[i + 1] == '"') {
                directory += '"';
                ++i;
            } else {
                return true;
            }
        }
        break;
    }
    error = {LastReplyCode(), "Unreadable answer to PWD"};
    return false;
}

bool CCurlFtpClient::ChangeDirectory(const std::string& directory, CFtpError& error) {
    CRequest request;
    request.quotes = {"CWD " + directory};
    return Perform(request, error);
}

bool CCurlFtpClient::Delete(const std::string& name, CFtpError& error) {
    // "*": a refusal leaves the session as it was, where curl would close it.
    CRequest request;
    request.quotes = {"*DELE " + name};
    if (!Perform(request, error)) return false;
    const int code = LastReplyCode();
    // The '*' makes Perform succeed even when the server refuses, so the reply code is checked
    // here. No reply line at all (code 0) also counts as failure, and the raw last line becomes
    // the text.
    if (code >= 400 || code == 0) {
        error = {code, m_replies.empty() ? "No answer to DELE" : m_replies.back()};
        return false;
    }
    return true;
}

bool CCurlFtpClient::Rename(const std::string& from, const std::string& to, CFtpError& error) {
    CRequest request;
    // Both commands go in one request. Without '*', a refusal of either one fails Perform.
    request.quotes = {"RNFR " + from, "RNTO " + to};
    return Perform(request, error);
}

bool CCurlFtpClient::Upload(const std::string& name, const Reader& read, const Progress& progress,
                            CFtpError& error) {
    CRequest request;
    request.kind = CRequest::EKind::Upload;
    request.path = name;
    m_reader = &read;
    m_progress = &progress;
    m_total = 0;
    const bool done = Perform(request, error);
    // Cleared after the request, so a later download reports downNow and no callback reaches the
    // caller's functions once they are gone.
    m_reader = nullptr;
    m_progress = nullptr;
    return done;
}

bool CCurlFtpClient::Download(const std::string& name, const Writer& write,
                              const Progress& progress, CFtpError& error) {
    CRequest request;
    request.kind = CRequest::EKind::Download;
    request.path = name;
    m_writer = &write;
    m_progress = &progress;
    m_total = 0;
    // Reset for each download, so an earlier write failure cannot colour this one's error text.
    m_writeFailed = false;
    const bool done = Perform(request, error);
    m_writer = nullptr;
    m_progress = nullptr;
    return done;
}

bool CCurlFtpClient::List(std::vector<CFtpFileDesc>& files, CFtpError& error) {
    // MLSD gives sizes and kinds in a fixed form; LIST's form varies by server.
    CRequest features;
    // The '*' lets a server without FEAT answer with an error without failing the listing; LIST is
    // used then. Feature lines come indented by one space, as in " MLST type*;size*;".
    features.quotes = {"*FEAT"};
    if (!Perform(features, error)) return false;
    bool machineListing = false;
    for (const std::string& line : m_replies)
        if (line.rfind(" MLST", 0) == 0 || line.rfind(" mlst", 0) == 0) machineListing = true;

    std::string text;
    CRequest request;
    request.kind = CRequest::EKind::List;
    request.listCommand = machineListing ? "MLSD" : "LIST";
    // The text gathered by OnListing, at most 16 MiB, is parsed only after the transfer succeeds.
    request.listing = &text;
    if (!Perform(request, error)) return false;
    ParseFtpListing(text, machineListing, files);
    return true;
}

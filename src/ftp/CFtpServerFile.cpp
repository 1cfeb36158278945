#include "ftp/CFtpServerFile.h"

#include "base/CAtomicFile.h"
#include "base/CLog.h"
#include "base/FileBytes.h"
#include "base/NoFollowFiles.h"
#include "base/Text.h"
#include "ftp/CFtpServerDocument.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace {

// Far more than any list of servers; a file beyond it is no server list, and
// reading it whole could exhaust the memory.
constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

// The file's bytes; nothing, with errno's value in `error`, when it cannot be
// read (ENOENT: it does not exist; EFBIG: it is too large to be a list).
std::optional<std::string> ReadServerFile(const std::string& path, int& error) {
    std::optional<std::string> bytes = ReadFileBytes(path, error, kMaxFileSize);
    if (bytes && error == ENOENT) return std::nullopt;
    return bytes;
}

// Logs `text` once in the life of the program, not at every reading of the
// file (each export reads it); `key` tells what it is about.
void LogOnce(CLog& log, const std::string& key, const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> logged;
    {
        const std::lock_guard lock(mutex);
        if (!logged.insert(key).second) return;
    }
    log.Log(0, text);
}

void ReportUnreadLines(const std::string& path, const CFtpServerDocument& document, CLog& log) {
    for (const CFtpServerDocument::CUnreadLine& line : document.UnreadLines()) {
        if (line.reason.empty()) continue;  // a blank line
        // Never the line itself: it may hold a password.
        LogOnce(log,
                path + '\n' + std::to_string(line.number) + '\n' +
                    std::to_string(std::hash<std::string>{}(line.bytes)),
                "### " + path + " line " + std::to_string(line.number) + " is no FTP server (" +
                    line.reason + "): it is kept as it stands, and the lines after it are read");
    }
}

}  // namespace

bool CFtpServerFile::IsStorable(std::string_view field) {
    for (unsigned char c : field)
        if (c < 0x20 || c == 0x7F || c == ';') return false;
    return true;
}

int CFtpServerFile::Load(const std::string& path, CFtpServerList& list, std::string& error,
                         CLog* log) {
    // It holds passwords: a copy left readable by others (an older install,
    // another program) is closed to them as soon as it is read.
    SetModeNoFollow(path, 0600);
    int reason = 0;
    const std::optional<std::string> bytes = ReadServerFile(path, reason);
    if (!bytes) {
        error = reason == ENOENT ? kMissingFile : std::strerror(reason);
        if (log && reason != ENOENT)
            LogOnce(*log, path + '\n' + std::strerror(reason),
                    "### " + path + " cannot be read: " + std::strerror(reason));
        return -1;
    }
    const CFtpServerDocument document(*bytes);
    list.insert(list.end(), document.Servers().begin(), document.Servers().end());
    if (log) ReportUnreadLines(path, document, *log);
    return 0;
}

int CFtpServerFile::Save(const CFtpServerList& list, const std::string& path, std::string& error) {
    for (const CFtpServer& server : list) {
        for (const std::string* field :
             {&server.label, &server.site, &server.user, &server.password, &server.directory}) {
            if (!IsStorable(*field)) {
                error = kCannotCreate;
                return -1;
            }
        }
    }
    // The lines of the file as it stands that give no server go back in; a
    // file that cannot be read is not replaced, as that would lose them.
    int reason = 0;
    std::optional<std::string> current = ReadServerFile(path, reason);
    if (!current && reason != ENOENT) {
        error = kCannotCreate;
        return -1;
    }
    const std::string content = CFtpServerDocument(current.value_or("")).Serialize(list);
    if (!CAtomicFile::ReplaceWithMode(path, content, 0600)) {
        error = kCannotCreate;
        return -1;
    }
    return 0;
}

const CFtpServer* CFtpServerFile::Find(const CFtpServerList& list, std::string_view label) {
    const std::string_view wanted = Trim(label);
    for (const CFtpServer& server : list)
        if (server.label == wanted) return &server;
    return nullptr;
}

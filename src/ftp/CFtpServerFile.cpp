#include "ftp/CFtpServerFile.h"

#include "base/CAtomicFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kFields = 5;

bool IsDelimiter(char c) { return c == '\t' || c == '\n' || c == ';'; }

// Splits one line (its line end removed) into the segments that a delimiter
// ends; the line end itself ends the last one.
std::vector<std::string> SplitLine(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (IsDelimiter(c))
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

}  // namespace

std::string TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

bool CFtpServerFile::IsStorable(std::string_view field) {
    for (unsigned char c : field)
        if (c < 0x20 || c == 0x7F || c == ';') return false;
    return true;
}

int CFtpServerFile::Load(const std::string& path, CFtpServerList& list, std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        error = kMissingFile;
        return -1;
    }
    std::string line;
    for (;;) {
        line.clear();
        int c = 0;
        bool tooLong = false;
        while ((c = std::getc(file.get())) != EOF && c != '\n') {
            if (line.size() == kMaxLineLength + 1) {
                tooLong = true;
                break;
            }
            line += static_cast<char>(c);
        }
        if (line.empty() && c == EOF) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (tooLong || line.size() > kMaxLineLength) break;
        const std::vector<std::string> fields = SplitLine(line);
        if (fields.size() != kFields) break;
        list.push_back(CFtpServer{fields[0], fields[1], fields[2], fields[3], fields[4]});
        if (c == EOF) break;
    }
    return 0;
}

int CFtpServerFile::Save(const CFtpServerList& list, const std::string& path, std::string& error) {
    std::string content;
    for (const CFtpServer& server : list) {
        for (const std::string* field :
             {&server.label, &server.site, &server.user, &server.password, &server.directory}) {
            if (!IsStorable(*field)) {
                error = kCannotCreate;
                return -1;
            }
        }
        content += server.label + '\t' + server.site + '\t' + server.user + '\t' +
                   server.password + '\t' + server.directory + "\r\n";
    }
    std::string reason;
    if (!CAtomicFile::Replace(path, content, 0600, &reason)) {
        error = kCannotCreate;
        return -1;
    }
    // A file left by an older install may be readable by others: it holds
    // passwords.
    ::chmod(path.c_str(), 0600);
    return 0;
}

const CFtpServer* CFtpServerFile::Find(const CFtpServerList& list, std::string_view label) {
    const std::string wanted = TrimBlanks(label);
    for (const CFtpServer& server : list)
        if (server.label == wanted) return &server;
    return nullptr;
}

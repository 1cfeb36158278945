#pragma once

#include "ftp/CFtpServer.h"

#include <string>
#include <string_view>

// The server list file "FtpServers.dat": one server per line, the five fields
// label, site, user, password and directory each followed by a tab except the
// last, which ends the line. Other programs of the timing system read and
// write the same file, so nothing is escaped: a field can hold no tab, no
// semicolon and no line break, and the password is stored as typed.
class CFtpServerFile final {
public:
    CFtpServerFile() = delete;

    static constexpr size_t kMaxLineLength = 1023;
    static constexpr const char* kMissingFile = "File does not exist";
    static constexpr const char* kCannotCreate = "Cannot create file";

    // Appends the servers of `path` in file order; 0, or -1 with `error` when
    // the file cannot be opened. A line is split at every tab, semicolon and
    // line end; it must give exactly five fields (an empty directory leaves a
    // tab before the line end). The first line that does not, or that is longer
    // than kMaxLineLength, ends the reading; the servers before it are kept. A
    // CR before the line end and a last line without one are read as the
    // program writes them.
    static int Load(const std::string& path, CFtpServerList& list, std::string& error);

    // Rewrites the whole file in list order through a temporary file, readable
    // by its owner only. 0, or -1 with `error` when it cannot be written or a
    // field could not be read back (the file is then left as it was).
    static int Save(const CFtpServerList& list, const std::string& path, std::string& error);

    // The first server whose label equals `label` with blanks trimmed at both
    // ends; null when none does.
    static const CFtpServer* Find(const CFtpServerList& list, std::string_view label);

    // True when `field` reads back as itself: no tab, semicolon or control
    // character.
    static bool IsStorable(std::string_view field);
};

// `text` without blanks (spaces and tabs) at both ends.
std::string TrimBlanks(std::string_view text);

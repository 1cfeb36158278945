#pragma once

#include "ftp/CFtpServer.h"

#include <string>
#include <string_view>

class CLog;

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
    // the file cannot be read ("File does not exist" when it is missing). A
    // line is split at every tab, semicolon and line end; it gives a server
    // when it has exactly five fields (an empty directory leaves a tab before
    // the line end), at most kMaxLineLength characters and no control
    // character. A line that does not is passed over, and told once in `log`,
    // when given, with its number and why; the lines after it are read. A CR
    // before the line end and a last line without one are read as the
    // program writes them. The file is made readable by its owner only, as
    // it holds passwords (not the file a symbolic link names).
    static int Load(const std::string& path, CFtpServerList& list, std::string& error,
                    CLog* log = nullptr);

    // Rewrites the file in list order through a temporary file, readable by
    // its owner only; the lines of the file that give no server stay byte for
    // byte in their place (see CFtpServerDocument). A symbolic link is
    // replaced, never written through. 0, or -1 with `error` when it cannot
    // be written, the file there cannot be read, or a field could not be read
    // back (the file is then left as it was).
    static int Save(const CFtpServerList& list, const std::string& path, std::string& error);

    // The first server whose label equals `label` with blanks trimmed at both
    // ends; null when none does.
    static const CFtpServer* Find(const CFtpServerList& list, std::string_view label);

    // True when `field` reads back as itself: no tab, semicolon or control
    // character.
    static bool IsStorable(std::string_view field);
};

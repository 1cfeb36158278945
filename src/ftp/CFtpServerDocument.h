#pragma once

#include "ftp/CFtpServer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The server list file held as its lines: the servers it gives, and the lines
// that give none, kept byte for byte so that a save writes them back where
// they stood. Another program of the timing system may have written a line
// this one cannot read; dropping it would lose a server, and stopping at it
// would lose every server after it.
class CFtpServerDocument final {
public:
    struct CUnreadLine {
        size_t number = 0;   // 1 for the first line of the file
        std::string bytes;   // the line as it stood, its line end included
        std::string reason;  // why it is no server; empty for a blank line
        size_t serversBefore = 0;
        std::optional<std::string> after;  // label of the server just before it
    };

    explicit CFtpServerDocument(std::string_view bytes);

    const CFtpServerList& Servers() const { return m_servers; }
    const std::vector<CUnreadLine>& UnreadLines() const { return m_unread; }

    // The file holding `servers` in their order, each line ending in CR LF,
    // with every unread line back in its place: after the first server with
    // the label of the one it followed or, when that one is gone, after as
    // many servers as stood before it.
    std::string Serialize(const CFtpServerList& servers) const;

private:
    CFtpServerList m_servers;
    std::vector<CUnreadLine> m_unread;
};

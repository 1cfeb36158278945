#include "ftp/CFtpServerDocument.h"

#include "base/Text.h"
#include "ftp/CFtpServerFile.h"

#include <algorithm>

namespace {

constexpr size_t kFields = 5;

bool IsDelimiter(char c) { return c == '\t' || c == '\n' || c == ';'; }

// Splits one line (its line end removed) into the segments that a delimiter
// ends; the line end itself ends the last one.
std::vector<std::string> SplitLine(std::string_view line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (IsDelimiter(c))
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// Why `line` gives no server; nothing when it gives one.
std::optional<std::string> Refusal(std::string_view line, const std::vector<std::string>& fields) {
    if (line.size() > CFtpServerFile::kMaxLineLength)
        return std::to_string(line.size()) + " characters, at most " +
               std::to_string(CFtpServerFile::kMaxLineLength);
    if (fields.size() != kFields)
        return std::to_string(fields.size()) + " field" +
               Plural(static_cast<long long>(fields.size()), EPlural::UnlessOne) + " where " +
               std::to_string(kFields) + " are expected";
    // Such a server could not be saved again, so no save could be made.
    if (!std::all_of(fields.begin(), fields.end(), CFtpServerFile::IsStorable))
        return "a control character in a field";
    return std::nullopt;
}

}  // namespace

CFtpServerDocument::CFtpServerDocument(std::string_view bytes) {
    size_t number = 0;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const std::string_view raw = bytes.substr(0, end == std::string_view::npos ? end : end + 1);
        bytes.remove_prefix(raw.size());
        ++number;
        std::string_view line = raw;
        if (line.ends_with('\n')) line.remove_suffix(1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::vector<std::string> fields =
            SplitLine(line.substr(0, std::min(line.size(), CFtpServerFile::kMaxLineLength + 1)));
        std::optional<std::string> refusal =
            line.empty() ? std::optional<std::string>("") : Refusal(line, fields);
        if (!refusal) {
            m_servers.push_back(CFtpServer{fields[0], fields[1], fields[2], fields[3], fields[4]});
            continue;
        }
        CUnreadLine unread{number, std::string(raw), std::move(*refusal), m_servers.size(), {}};
        if (!m_servers.empty()) unread.after = m_servers.back().label;
        m_unread.push_back(std::move(unread));
    }
}

std::string CFtpServerDocument::Serialize(const CFtpServerList& servers) const {
    // How many of `servers` go before each unread line.
    std::vector<size_t> places;
    for (const CUnreadLine& unread : m_unread) {
        size_t place = std::min(unread.serversBefore, servers.size());
        if (!unread.after) {
            place = 0;
        } else {
            const auto found = std::find_if(servers.begin(), servers.end(), [&](const auto& s) {
                return s.label == *unread.after;
            });
            if (found != servers.end()) place = static_cast<size_t>(found - servers.begin()) + 1;
        }
        places.push_back(place);
    }

    std::string out;
    const auto append = [&out](std::string_view line) {
        // A kept last line had no line end (or half of one); something now
        // follows it.
        if (!out.empty() && out.back() != '\n') out += out.back() == '\r' ? "\n" : "\r\n";
        out += line;
    };
    for (size_t place = 0; place <= servers.size(); ++place) {
        for (size_t i = 0; i < m_unread.size(); ++i)
            if (places[i] == place) append(m_unread[i].bytes);
        if (place == servers.size()) break;
        const CFtpServer& server = servers[place];
        append(server.label + '\t' + server.site + '\t' + server.user + '\t' + server.password +
               '\t' + server.directory + "\r\n");
    }
    return out;
}

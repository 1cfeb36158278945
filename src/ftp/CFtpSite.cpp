#include "ftp/CFtpSite.h"

#include "base/Text.h"
#include "ftp/CFtpServerFile.h"

#include <cctype>

namespace {

bool IsHostNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool IsV6Char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

bool ParsePort(const std::string& text, int& port) {
    // At most five digits keeps stoi in range; "0" and "70000" are refused, and "021" gives 21.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    port = std::stoi(text);
    return port > 0 && port <= 65535;
}

}  // namespace

bool CFtpSite::Parse(const std::string& site, CFtpSite& out) {
    std::string rest(Trim(site));
    CFtpSite parsed;
    auto startsWith = [&rest](const char* prefix) {
        const std::string p(prefix);
        if (rest.size() < p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(rest[i])) != p[i]) return false;
        return true;
    };
    if (startsWith("ftps://")) {
        parsed.tls = true;
        rest.erase(0, 7);
    } else if (startsWith("ftp://")) {
        rest.erase(0, 6);
    }
    // Only one slash is removed; with "host//" the remaining slash fails the host character check.
    if (!rest.empty() && rest.back() == '/') rest.pop_back();

    std::string portText;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) return false;
        // "[::1]:990" gives host "::1" and port text "990"; only the characters of the address are
        // checked, not its form.
        parsed.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            portText = after.substr(1);
            if (portText.empty()) return false;
        }
        if (parsed.host.empty()) return false;
        for (char c : parsed.host)
            if (!IsV6Char(c)) return false;
    } else {
        // A second colon outside brackets goes into the port text: "a:b:21" gives "b:21", which
        // ParsePort refuses.
        const size_t colon = rest.find(':');
        parsed.host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            portText = rest.substr(colon + 1);
            if (portText.empty()) return false;
        }
        if (parsed.host.empty()) return false;
        for (char c : parsed.host)
            if (!IsHostNameChar(c)) return false;
    }
    if (!portText.empty() && !ParsePort(portText, parsed.port)) return false;
    out = parsed;
    return true;
}

std::string CFtpSite::BaseUrl() const {
    const bool v6 = host.find(':') != std::string::npos;
    return "ftp://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

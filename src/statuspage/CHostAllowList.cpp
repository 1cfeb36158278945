/*
 * Decides whether a Host header names this status page. The constructor lists localhost, the
 * listening address in URL form and each extra name reduced to its lower-cased name part. Allows
 * reduces the header the same way and accepts it when it equals the connection's local address or
 * any listed name.
 */
#include "statuspage/CHostAllowList.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// The name of a Host value ("name", "name:port", "[v6]" or "[v6]:port"),
// lower-cased; empty when the value is none of these.
std::string NameOfHost(std::string_view host) {
    // For "[::1]:8080" the name ends after the "]", giving "[::1]"; for "host:80" it ends at the
    // colon. With no port nameEnd is npos, so substr takes the whole value.
    size_t nameEnd = host.find(host.starts_with('[') ? ']' : ':');
    if (host.starts_with('[')) {
        if (nameEnd == std::string_view::npos) return {};
        ++nameEnd;
    }
    const std::string_view name = host.substr(0, nameEnd);
    if (nameEnd < host.size()) {
        const std::string_view port = host.substr(nameEnd);
        // A port must be a colon followed by one to five digits; anything else, such as "host:" or
        // "[v6]x", rejects the whole value.
        if (port.size() < 2 || port.size() > 6 || port[0] != ':' ||
            !std::all_of(port.begin() + 1, port.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return {};
    }
    return Lowered(name);
}

}  // namespace

std::string UrlHost(const std::string& address) {
    // Text with no colon, or already bracketed, is returned unchanged; "::1" becomes "[::1]".
    if (address.find(':') == std::string::npos || address.starts_with('[')) return address;
    return "[" + address + "]";
}

std::vector<std::string> SplitHostNames(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    // Runs of commas, blanks and tabs separate names, so no empty name is ever added.
    while ((start = text.find_first_not_of(", \t", start)) != std::string::npos) {
        const size_t end = text.find_first_of(", \t", start);
        names.push_back(text.substr(start, end - start));
        start = end;
    }
    return names;
}

CHostAllowList::CHostAllowList(const std::string& address, const std::vector<std::string>& names) {
    m_names.push_back("localhost");
    // Kept in the bracketed form NameOfHost returns, so a header "[::1]:80" matches a listening
    // address "::1".
    m_names.push_back(Lowered(UrlHost(address)));
    // A name may be given as a Host header writes it, with a port.
    for (const std::string& name : names) {
        // More than one colon marks a bare IPv6 address, which is bracketed first so its colons
        // are not read as a port; "host:8080" keeps its single colon as a port.
        const bool ipv6 = std::count(name.begin(), name.end(), ':') > 1;
        const std::string host = NameOfHost(ipv6 ? UrlHost(name) : name);
        if (!host.empty()) m_names.push_back(host);
    }
}

bool CHostAllowList::Allows(std::string_view host, const std::string& localAddress) const {
    const std::string name = NameOfHost(host);
    if (name.empty()) return false;
    // The local address is lower-cased so it compares like the listed names.
    return name == Lowered(localAddress) ||
           std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}

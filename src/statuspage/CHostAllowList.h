#pragma once

#include <string>
#include <string_view>
#include <vector>

// The names under which the status page answers. A browser sends the name it
// was given in the Host header; a page of another site that made its own
// name resolve to this machine (DNS rebinding) sends that site's name, and
// must not read the race's passages.
class CHostAllowList final {
public:
    // `address` is the one the page listens on; `names` are further names
    // (a machine's name on the network, say).
    CHostAllowList(const std::string& address, const std::vector<std::string>& names);

    // True when the Host header `host` names the listening address, the
    // address the connection reached (`localAddress`, as UrlHost() writes
    // it), localhost or one of the names, with or without a port.
    bool Allows(std::string_view host, const std::string& localAddress) const;

private:
    std::vector<std::string> m_names;
};

// An address or name as a URL writes it: an IPv6 address in brackets.
std::string UrlHost(const std::string& address);

// "[StatusPage] Hosts": names separated by commas or blanks.
std::vector<std::string> SplitHostNames(const std::string& text);

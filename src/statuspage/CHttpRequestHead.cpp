#include "statuspage/CHttpRequestHead.h"

#include "base/Text.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The next line of `text`, without its LF or CR LF; `text` moves past it.
std::string_view NextLine(std::string_view& text) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool HasToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (SameLetters(Trim(list.substr(0, comma)), token)) return true;
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return false;
}

// Besides the tab, no control character belongs in a request line or a
// field (RFC 9110, 5.5): a bare CR or a NUL is refused, never passed on.
bool HasControl(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
    });
}

bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

}  // namespace

size_t HttpHeadLength(std::string_view input, size_t scanned) {
    // Lines end in CR LF; a bare LF is accepted as well (RFC 9112, 2.2). The
    // blank line's first LF may lie two bytes before the new ones.
    const size_t from = scanned > 2 ? scanned - 2 : 0;
    for (size_t lf = input.find('\n', from); lf != std::string_view::npos;
         lf = input.find('\n', lf + 1)) {
        if (lf + 1 < input.size() && input[lf + 1] == '\n') return lf + 2;
        if (lf + 2 < input.size() && input[lf + 1] == '\r' && input[lf + 2] == '\n') return lf + 3;
    }
    return 0;
}

bool ParseHttpRequestHead(std::string_view head, CHttpRequestHead& request) {
    request = CHttpRequestHead();
    const std::string_view line = NextLine(head);
    const size_t firstSpace = line.find(' ');
    const size_t lastSpace = line.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace || HasControl(line))
        return false;
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = line.substr(lastSpace + 1);
    if (!IsToken(method) || target.empty() || target.find(' ') != std::string_view::npos)
        return false;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
    request.method = method;
    request.path = target.substr(0, target.find('?'));
    request.keepAlive = version == "HTTP/1.1";

    bool hostSeen = false;
    for (std::string_view field = NextLine(head); !field.empty(); field = NextLine(head)) {
        const size_t colon = field.find(':');
        // A line folded onto the one before is obsolete and refused (RFC 9112, 5.2).
        if (colon == std::string_view::npos || !IsToken(field.substr(0, colon)) ||
            HasControl(field))
            return false;
        const std::string_view name = field.substr(0, colon);
        const std::string_view value = Trim(field.substr(colon + 1));
        if (SameLetters(name, "Host")) {
            if (hostSeen) return false;
            hostSeen = true;
            request.host = value;
        } else if (SameLetters(name, "Connection")) {
            if (HasToken(value, "close")) request.keepAlive = false;
        } else if (SameLetters(name, "Content-Length")) {
            request.hasBody |= value.find_first_not_of('0') != std::string_view::npos;
        } else if (SameLetters(name, "Transfer-Encoding")) {
            request.hasBody = true;
        }
    }
    return true;
}

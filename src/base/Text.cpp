/*
 * Trims views, picks plural endings, formats printf text into strings and escapes control bytes
 * for one-line display. Each function stands alone and keeps no state.
 */
#include "base/Text.h"

#include <algorithm>
#include <cstdio>

std::string_view TrimLeft(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    return text.substr(first == std::string_view::npos ? text.size() : first);
}

std::string_view TrimRight(std::string_view text, std::string_view blanks) {
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
    return TrimRight(TrimLeft(text, blanks), blanks);
}

const char* Plural(long long count, EPlural rule) {
    // Count 0 gives no "s" with FromTwo and gives "s" with UnlessOne. A negative count is never
    // plural under FromTwo.
    const bool plural = rule == EPlural::UnlessOne ? count != 1 : count > 1;
    return plural ? "s" : "";
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return text;
}

std::string FormatV(const char* format, va_list args) {
    // Most texts are short: one pass into the stack, a second only for a
    // longer one.
    char buffer[256];
    va_list again;
    // The first vsnprintf uses up `args`, so the longer pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::string text;
    // `length` leaves out the terminator, so a 256-character text does not fit the 256-byte buffer
    // and takes the second pass.
    if (length >= 0 && static_cast<size_t>(length) < sizeof buffer) {
        text.assign(buffer, static_cast<size_t>(length));
    } else if (length > 0) {
        text.resize(static_cast<size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

std::string EscapeLineBreaks(std::string_view text, size_t maxLength, EEscape style) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(std::min(text.size(), maxLength));
    for (char c : text) {
        if (escaped.size() >= maxLength) break;
        const auto byte = static_cast<unsigned char>(c);
        const bool named = style == EEscape::LineBreaksNamed;
        if (named && c == '\r') {
            escaped += "<CR>";
        } else if (named && c == '\n') {
            escaped += "<LF>";
        } else if ((byte < 0x20 && (c != '\t' || !named)) || byte == 0x7F) {
            // A box or the race software must not drive the operator's
            // terminal (ESC sequences, BEL) nor hide bytes in the log.
            const char code[] = {'<', '0', 'x', kHex[byte >> 4], kHex[byte & 0xF], '>'};
            escaped.append(code, sizeof code);
        } else {
            escaped += c;
        }
    }
    // The limit is checked before a byte is added, so a code may run past it. With maxLength 5,
    // "ab" and a carriage return become "ab<CR>", which is cut to "ab<CR".
    if (escaped.size() > maxLength) escaped.resize(maxLength);
    return escaped;
}

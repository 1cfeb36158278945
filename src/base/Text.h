#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

// Blanks as the operator types them around a field: space and tab.
inline constexpr std::string_view kBlanks = " \t";
// What std::isspace() takes in the C locale: for text that may still carry
// its line end.
inline constexpr std::string_view kWhitespace = " \t\n\v\f\r";

// `text` without the bytes of `blanks` at its start, at its end, or both. The
// result views `text`: it lives as long as what `text` views.
std::string_view Trim(std::string_view text, std::string_view blanks = kBlanks);
std::string_view TrimLeft(std::string_view text, std::string_view blanks = kBlanks);
std::string_view TrimRight(std::string_view text, std::string_view blanks = kBlanks);

// The "s" after a counted noun. Most texts the operator knows count as French
// does, from two on ("0 detection", "1 detection", "2 detections"); a text
// that counts as English does ("0 whole lines") asks for EPlural::UnlessOne.
enum class EPlural { FromTwo, UnlessOne };
const char* Plural(long long count, EPlural rule = EPlural::FromTwo);

// printf into a string, whatever its length. The attribute lets -Wformat hold
// each caller's arguments to its format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Carriage return becomes "<CR>" and line feed "<LF>", so that one text is
// always one line, and every other control byte but the tab (below 0x20, and
// 0x7F) becomes "<0x" + two upper-case hex digits + ">" (ESC is "<0x1B>"), so
// that no text from outside can drive a terminal; the result is at most
// `maxLength` characters. EEscape::EveryControlByte shows CR, LF and tab in
// hex too, for a name quoted inside a message, where a tab is no column.
enum class EEscape { LineBreaksNamed, EveryControlByte };
std::string EscapeLineBreaks(std::string_view text, size_t maxLength = std::string::npos,
                             EEscape style = EEscape::LineBreaksNamed);

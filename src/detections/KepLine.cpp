/*
 * Formats detection-file lines into a caller's fixed stack buffer: FormatFields() writes the
 * sequence and four tab-led fields, Format() adds the kind and CR LF, and Append() copies the
 * result onto a string.
 */
#include "detections/KepLine.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace KepLine {

namespace {

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Appends "\t" and `text`, cut to `most` bytes, its control bytes as blanks.
char* PutField(char* out, std::string_view text, size_t most) {
    *out++ = '\t';
    // Cutting each field bounds the line: at most 11 sequence characters, 574 field bytes and 8
    // tabs and line ends, 593 in all, under kMaxLength's 625.
    const std::string_view field = text.substr(0, most);
    return std::transform(field.begin(), field.end(), out,
                          [](char c) { return IsControl(c) ? ' ' : c; });
}

}  // namespace

size_t FormatFields(CBuffer& line, int sequence, std::string_view detectorId,
                    std::string_view bibOrChip, std::string_view timeText) {
    char* const end = line + sizeof line;
    // to_chars writes the decimal sequence without a terminator; the buffer's room makes it
    // succeed.
    char* out = std::to_chars(line, end, sequence).ptr;
    out = PutField(out, detectorId, kMaxField);
    out = PutField(out, bibOrChip, kMaxField);
    out = PutField(out, "1", 1);
    out = PutField(out, timeText, kMaxTime);
    return static_cast<size_t>(out - line);
}

size_t Format(CBuffer& line, int sequence, std::string_view detectorId, std::string_view bibOrChip,
              std::string_view timeText, bool absoluteClock) {
    char* out = line + FormatFields(line, sequence, detectorId, bibOrChip, timeText);
    for (const char c : {'\t', absoluteClock ? '2' : '1', '\r', '\n'}) *out++ = c;
    return static_cast<size_t>(out - line);
}

void Append(std::string& out, int sequence, std::string_view detectorId, std::string_view bibOrChip,
            std::string_view timeText, bool absoluteClock) {
    CBuffer line;
    out.append(line, Format(line, sequence, detectorId, bibOrChip, timeText, absoluteClock));
}

std::string AbsoluteTime(const CChrono& time) {
    char text[32];
    // Example: 12 s and 345 ms give "12.34"; 9 ms gives "12.0".
    std::snprintf(text, sizeof text, "%ld.%ld", static_cast<long>(time.Seconds()),
                  static_cast<long>(time.Milliseconds() / 10));
    return text;
}

}  // namespace KepLine

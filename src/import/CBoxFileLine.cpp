/*
 * Turns one raw line of a box file into a classified CBoxFileLine. Classify trims the line end,
 * then rejects a line that is short, was cut by the reader or holds unclean text. Otherwise it
 * hands the line to the marker parser when it starts with kMarkerPrefix, and to the detection
 * parser when it does not. Both parsers set the kind only after every check has passed, so a
 * rejected line stays Invalid. Every result is a view into the caller's text.
 */
#include "import/CBoxFileLine.h"

#include "import/CImportCalendar.h"

#include <cstring>

namespace {

// Printable ASCII and well-formed UTF-8 only. Most box lines are plain ASCII,
// checked eight bytes at a time.
bool IsCleanText(std::string_view text) {
    // The fast loop reads eight bytes through memcpy, which needs no alignment. A word flagged in
    // any lane drops to the byte-by-byte check below, so a false flag from a borrow between lanes
    // only costs speed.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    for (;;) {
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            // Any byte >= 0x80, < 0x20 or == 0x7F leaves the fast path.
            const uint64_t high = word & 0x8080808080808080ull;
            // Subtracting 0x20 from each lane sets its top bit when the byte was below 0x20.
            // Masking with ~word discards lanes whose own top bit was already set, since those are
            // caught by `high`.
            const uint64_t low = (word - 0x2020202020202020ull) & ~word & 0x8080808080808080ull;
            // XOR with 0x7F turns each DEL byte into zero, and the same subtract-and-mask test
            // then flags the zero lanes.
            const uint64_t del = ((word ^ 0x7F7F7F7F7F7F7F7Full) - 0x0101010101010101ull) &
                                 ~(word ^ 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull;
            if (high | low | del) break;
            p += 8;
        }
        // Reached at the end of the text or at the first flagged word; the bytes left there,
        // including a tail of fewer than eight, are checked one at a time.
        if (p == end) return true;
        const unsigned char c = *p;
        if (c < 0x20 || c == 0x7F) return false;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The lead byte gives the number of continuation bytes and the top bits of the code point.
        // A stray continuation byte (10xxxxxx), or any byte from 0xF8 up, is refused.
        int more;
        uint32_t code;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its `more` continuation bytes must all lie before the end.
        if (end - p <= more) return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Refuses overlong forms, code points above U+10FFFF and UTF-16 surrogates. For example,
        // 0xC0 0x80 decodes to 0, which is below the two-byte minimum of 0x80.
        static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
}

// 1 to `most` decimal digits at `at`; advances past them.
bool ReadNumber(std::string_view text, size_t& at, size_t most, int32_t& value) {
    // Stops after `most` digits but then fails if another digit follows, so "123" with most 2 is
    // refused rather than read as 12.
    const size_t start = at;
    value = 0;
    while (at < text.size() && at - start < most && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + (text[at++] - '0');
    return at > start && (at == text.size() || text[at] < '0' || text[at] > '9');
}

bool ValidClock(int32_t h, int32_t m, int32_t s) {
    return h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60;
}

// "H:M:S[.mmm]" or "HHMMSS[.mmm]".
bool ParseTime(std::string_view text, int32_t& seconds, uint16_t& milliseconds) {
    int32_t h = 0, m = 0, s = 0, fraction = 0;
    size_t at = 0;
    // Six or more characters with no colon are read as HHMMSS. For example, "073015.250" reads all
    // as 73015, giving 7 h, 30 min, 15 s and a fraction of 250; exactly six digits must come
    // before the fraction.
    if (text.size() >= 6 && text.find(':') == std::string_view::npos) {
        int32_t all = 0;
        if (!ReadNumber(text, at, 6, all) || at != 6) return false;
        h = all / 10000;
        m = all / 100 % 100;
        s = all % 100;
    } else {
        // Each part takes one or two digits, so "7:5:3" gives 7 h, 5 min and 3 s.
        if (!ReadNumber(text, at, 2, h) || at >= text.size() || text[at++] != ':') return false;
        if (!ReadNumber(text, at, 2, m) || at >= text.size() || text[at++] != ':') return false;
        if (!ReadNumber(text, at, 2, s)) return false;
    }
    if (at < text.size()) {
        // The fraction is taken as written, up to three digits: ".5" gives 5 ms, not 500.
        if (text[at++] != '.' || !ReadNumber(text, at, 3, fraction) || at != text.size())
            return false;
    }
    // The range is checked after parsing, so "24:00:00" and "236060" are both refused.
    if (!ValidClock(h, m, s)) return false;
    seconds = h * 3600 + m * 60 + s;
    milliseconds = static_cast<uint16_t>(fraction);
    return true;
}

// "YYYY-MM-DD" (hyphens anywhere are dropped, eight digits must remain).
bool ParseDate(std::string_view text, int32_t& date) {
    // Hyphens are skipped wherever they stand, so "2026-12-13" and "20261213" both give 20261213.
    // A ninth digit fails at once, before the value can overflow.
    int32_t value = 0;
    int digits = 0;
    for (const char c : text) {
        if (c == '-') continue;
        if (c < '0' || c > '9' || ++digits > 8) return false;
        value = value * 10 + (c - '0');
    }
    if (digits != 8 || !CImportCalendar::IsValidDate(value)) return false;
    date = value;
    return true;
}

bool AllDigits(std::string_view text) {
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void ClassifyMarker(CBoxFileLine& line) {
    const std::string_view text = line.text;
    const size_t prefix = CBoxFileLine::kMarkerPrefix.size();
    // The line needs the prefix, eight date digits and six time digits. The character at prefix +
    // 14 is skipped, and the label starts after it, empty when nothing follows.
    if (text.size() < prefix + 14) return;
    const std::string_view date = text.substr(prefix, 8);
    const std::string_view time = text.substr(prefix + 8, 6);
    // The date only has to be digits here, while the time is also range-checked below.
    if (!AllDigits(date) || !AllDigits(time)) return;
    const int32_t h = (time[0] - '0') * 10 + (time[1] - '0');
    const int32_t m = (time[2] - '0') * 10 + (time[3] - '0');
    const int32_t s = (time[4] - '0') * 10 + (time[5] - '0');
    if (!ValidClock(h, m, s)) return;
    line.kind = CBoxFileLine::EKind::Marker;
    line.markerDate = date;
    line.markerTime = time;
    line.seconds = h * 3600 + m * 60 + s;
    line.label = text.size() > prefix + 15 ? text.substr(prefix + 15) : std::string_view();
}

void ClassifyDetection(CBoxFileLine& line) {
    // Only the first five fields are kept. Counting stops at eight, so any further fields are
    // never split.
    std::string_view fields[5];
    size_t count = 0;
    size_t start = 0;
    const std::string_view text = line.text;
    for (;;) {
        const size_t semicolon = text.find(';', start);
        const size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
        if (count < 5) fields[count] = text.substr(start, end - start);
        ++count;
        if (semicolon == std::string_view::npos) break;
        start = semicolon + 1;
        // A final ';' ends the line without opening one more field.
        if (start == text.size()) break;
        if (count >= 8) break;
    }
    // Index 1 is the key prefix, 2 the chip, 3 the date and 4 the time. For example,
    // "a;b;c;d;e;f;g;" counts seven fields because the final ';' opens none, so the line is
    // invalid.
    if (count < 8 || fields[2].empty()) return;
    if (!ParseDate(fields[3], line.date)) return;
    // line.date may already be set when the time is then refused; only `kind` shows whether the
    // line is valid.
    if (!ParseTime(fields[4], line.seconds, line.milliseconds)) return;
    line.kind = CBoxFileLine::EKind::Detection;
    line.keyPrefix = fields[1];
    line.chip = fields[2];
}

}  // namespace

CBoxFileLine CBoxFileLine::Classify(std::string_view text, bool overlong) {
    CBoxFileLine line;
    size_t length = text.size();
    // Trailing line feeds, carriage returns and blanks are dropped, so a CRLF file gives the same
    // text as an LF file.
    while (length > 0 &&
           (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
        --length;
    line.text = text.substr(0, length);
    // A line of three characters or fewer after trimming, a cut line or unclean text keeps kind
    // Invalid with its trimmed text.
    if (overlong || length <= 3 || !IsCleanText(line.text)) return line;
    if (line.text.substr(0, kMarkerPrefix.size()) == kMarkerPrefix)
        ClassifyMarker(line);
    else
        ClassifyDetection(line);
    return line;
}

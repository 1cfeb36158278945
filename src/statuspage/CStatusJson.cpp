#include "statuspage/CStatusJson.h"

#include <cstdio>

namespace {

// Length of the well-formed UTF-8 sequence starting at `text[i]`, or 0 when
// the bytes there are not one (overlong forms, surrogates and code points
// past U+10FFFF included).
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

void AppendField(std::string& out, const char* name, std::string_view text) {
    out += '"';
    out += name;
    out += "\":";
    out += JsonString(text);
}

void AppendNumber(std::string& out, const char* name, long long value) {
    out += '"';
    out += name;
    out += "\":";
    out += std::to_string(value);
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t length = Utf8SequenceLength(text, i)) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
    return out;
}

std::string StatusJson(const CStatusSnapshot& snapshot) {
    std::string out = "{";
    AppendField(out, "version", snapshot.version);
    out += ',';
    AppendNumber(out, "count", snapshot.count);
    out += ',';
    AppendField(out, "link", snapshot.link);
    out += ",\"boxes\":[";
    for (size_t b = 0; b < snapshot.boxes.size(); ++b) {
        const CStatusSnapshot::CBox& box = snapshot.boxes[b];
        if (b) out += ',';
        out += '{';
        AppendNumber(out, "slot", box.slot);
        out += ',';
        AppendField(out, "label", box.label);
        out += ',';
        AppendField(out, "state", box.state);
        out += ',';
        AppendNumber(out, "detections", box.detections);
        out += ",\"per_minute\":[";
        for (size_t m = 0; m < box.perMinute.size(); ++m) {
            if (m) out += ',';
            out += std::to_string(box.perMinute[m]);
        }
        out += "],\"clock_offset_ms\":";
        out += box.clockOffsetMs ? std::to_string(*box.clockOffsetMs) : "null";
        out += ',';
        AppendField(out, "clock_checked", box.clockChecked);
        out += '}';
    }
    out += "],\"recent\":[";
    for (size_t r = 0; r < snapshot.recent.size(); ++r) {
        const CStatusSnapshot::CPassage& passage = snapshot.recent[r];
        if (r) out += ',';
        out += '{';
        AppendField(out, "time", passage.time);
        out += ',';
        AppendField(out, "bib", passage.bib);
        out += ',';
        AppendField(out, "detector", passage.detector);
        out += ',';
        AppendField(out, "name", passage.name);
        out += '}';
    }
    out += "]}";
    return out;
}

/*
 * Renders a status snapshot as compact JSON text. JsonString turns any byte string into a quoted
 * JSON literal that is valid UTF-8. AppendField and AppendNumber write one "name":value pair each.
 * StatusJson strings these pairs together in a fixed order, with commas written by hand between
 * them.
 */
#include "statuspage/CStatusJson.h"

#include "statuspage/Utf8Text.h"

#include <cstdio>

namespace {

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
            out += kUtf8Replacement;
            ++i;
        }
    }
    out += '"';
    return out;
}

// Field order is fixed, with no whitespace: version, count, link, then one object per box with its
// per-minute counts in array order, then the recent passages. A comma goes before every element
// except the first, so an empty list gives [].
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
        out += "]}";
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

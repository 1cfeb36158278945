/*
 * Builds documents in Prometheus' text format by appending to one string, in call order: Family
 * writes a family's HELP and TYPE lines, and each Sample call after it writes one sample line.
 * Help and label texts pass through Escaped, and values pass through PrometheusValue.
 */
#include "statuspage/CPrometheusText.h"

#include "statuspage/Utf8Text.h"

#include <charconv>
#include <cmath>

namespace {

// Backslashes, quotes when escapeQuote is set, and line feeds are escaped. Any other byte starts a
// sequence whose length Utf8SequenceLength gives, and the whole sequence is copied. A length of 0
// puts kUtf8Replacement in place of that one byte, and the next byte is judged anew.
std::string Escaped(std::string_view text, bool escapeQuote) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\\' || (c == '"' && escapeQuote)) {
            out += '\\';
            out += c;
            ++i;
        } else if (c == '\n') {
            out += "\\n";
            ++i;
        } else if (const size_t length = Utf8SequenceLength(text, i)) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += kUtf8Replacement;
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string PrometheusLabelValue(std::string_view text) { return Escaped(text, true); }

std::string PrometheusHelpText(std::string_view text) { return Escaped(text, false); }

std::string PrometheusValue(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char text[32];
    // With no format given, to_chars writes the shortest text that reads back as the same double:
    // 3.0 gives "3" and 0.25 gives "0.25". 32 bytes hold any such text.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("NaN");
}

void CPrometheusText::Family(std::string_view name, std::string_view type, std::string_view help) {
    m_text.append("# HELP ").append(name).append(" ").append(PrometheusHelpText(help));
    m_text.append("\n# TYPE ").append(name).append(" ").append(type).append("\n");
}

void CPrometheusText::Sample(std::string_view name, std::initializer_list<CLabel> labels,
                             double value) {
    m_text.append(name);
    if (labels.size() > 0) {
        m_text += '{';
        bool first = true;
        for (const CLabel& label : labels) {
            if (!first) m_text += ',';
            first = false;
            m_text.append(label.first).append("=\"").append(PrometheusLabelValue(label.second));
            m_text += '"';
        }
        m_text += '}';
    }
    m_text.append(" ").append(PrometheusValue(value)).append("\n");
}

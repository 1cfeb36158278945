#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// A document in Prometheus' text exposition format (version 0.0.4): each
// family's HELP and TYPE lines, then its samples. Names are the program's
// own; label values and help texts come from outside (a box's label) and are
// escaped as the format requires, always valid UTF-8.
class CPrometheusText final {
public:
    static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

    using CLabel = std::pair<std::string_view, std::string_view>;

    // Starts the family `name` of `type` ("counter", "gauge"); its samples
    // follow.
    void Family(std::string_view name, std::string_view type, std::string_view help);
    void Sample(std::string_view name, std::initializer_list<CLabel> labels, double value);
    void Sample(std::string_view name, double value) { Sample(name, {}, value); }

    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// A label value's text between its quotes: '\' as "\\", '"' as "\"", line
// feed as "\n", valid UTF-8 kept, every byte of an invalid sequence replaced
// by U+FFFD.
std::string PrometheusLabelValue(std::string_view text);
// A HELP line's text: as a label value, except that '"' stays as it is.
std::string PrometheusHelpText(std::string_view text);
// A sample value: an integer without a fraction, "NaN", "+Inf", "-Inf", or
// the shortest text that reads back as the same double.
std::string PrometheusValue(double value);

/*
 * Tests the Prometheus text helpers: escaping of label values and help texts, writing of sample
 * values, and CPrometheusText, which gathers families and samples into one text. Label values
 * escape backslash, double quote and line feed, while help texts leave the quote as it is; both
 * turn every byte of an invalid UTF-8 sequence into one kFffd sequence and keep valid text. Values
 * must read back as the same number. Each family is written as its HELP and TYPE lines followed by
 * its samples in the order given.
 */
#include "statuspage/CPrometheusText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

// One escaping case: the input text and what PrometheusLabelValue and PrometheusHelpText must
// return for it.
struct CEscapeCase {
    const char* name;
    std::string text;
    std::string label;  // between the quotes
    std::string help;
};

// The case's name, not its bytes, in the test's name.
void PrintTo(const CEscapeCase& test, std::ostream* out) { *out << test.name; }

class PrometheusEscapeTest : public ::testing::TestWithParam<CEscapeCase> {};

TEST_P(PrometheusEscapeTest, LabelValuesAndHelpTextsAreEscapedAsTheFormatRequires) {
    EXPECT_EQ(PrometheusLabelValue(GetParam().text), GetParam().label);
    EXPECT_EQ(PrometheusHelpText(GetParam().text), GetParam().help);
}

// The three bytes the cases expect in place of each byte of invalid input.
const std::string kFffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, PrometheusEscapeTest,
    ::testing::Values(CEscapeCase{"plain", "[1:1 31]", "[1:1 31]", "[1:1 31]"},
                      CEscapeCase{"backslash", "C:\\box", "C:\\\\box", "C:\\\\box"},
                      CEscapeCase{"quote", "say \"hi\"", "say \\\"hi\\\"", "say \"hi\""},
                      CEscapeCase{"line_feed", "a\nb", "a\\nb", "a\\nb"},
                      // A carriage return or a tab needs no escape in the format.
                      CEscapeCase{"other_controls", "a\r\tb", "a\r\tb", "a\r\tb"},
                      CEscapeCase{"all_three", "\\\"\n", "\\\\\\\"\\n", "\\\\\"\\n"},
                      CEscapeCase{"valid_utf8", "Arrivée 東京 \xF0\x9F\x8F\x83",
                                  "Arrivée 東京 \xF0\x9F\x8F\x83", "Arrivée 東京 \xF0\x9F\x8F\x83"},
                      CEscapeCase{"stray_byte", "a\xFFz", "a" + kFffd + "z", "a" + kFffd + "z"},
                      // Each byte of a bad sequence is one replacement; what follows is kept.
                      CEscapeCase{"cut_sequence", "\xE2\x82", kFffd + kFffd, kFffd + kFffd},
                      CEscapeCase{"overlong_slash", "\xC0\xAF", kFffd + kFffd, kFffd + kFffd},
                      CEscapeCase{"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd,
                                  kFffd + kFffd + kFffd},
                      CEscapeCase{"bad_then_quote", "\xC3\"", kFffd + "\\\"", kFffd + "\""}),
    [](const ::testing::TestParamInfo<CEscapeCase>& info) { return info.param.name; });

// Integers are written without a decimal point or an exponent, even at twelve digits; NaN and both
// infinities take the format's spellings.
TEST(PrometheusTextTest, ValuesReadBackAsTheSameNumber) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {3, "3"},
        {-2, "-2"},
        {0.25, "0.25"},
        {1765621234.5, "1765621234.5"},
        {123456789012.0, "123456789012"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
    };
    for (const auto& test : cases) EXPECT_EQ(PrometheusValue(test.value), test.text);
}

// Samples follow their family's HELP and TYPE lines; labels keep the order given, an empty label
// value stays as two quotes, and a sample without labels has no braces.
TEST(PrometheusTextTest, AFamilyIsItsHelpAndTypeThenItsSamplesWithLabelsInOrder) {
    CPrometheusText text;
    // The help's line feed is escaped and its quotes kept, as the expected text shows.
    text.Family("tarvex_box_up", "gauge", "1 while \"up\"\nelse 0.");
    text.Sample("tarvex_box_up", {{"slot", "1"}, {"label", "a\"b"}}, 1);
    text.Sample("tarvex_box_up", {{"slot", "2"}, {"label", ""}}, 0);
    text.Family("tarvex_detections_total", "counter", "Detections.");
    text.Sample("tarvex_detections_total", 42);
    EXPECT_EQ(text.Text(),
              "# HELP tarvex_box_up 1 while \"up\"\\nelse 0.\n"
              "# TYPE tarvex_box_up gauge\n"
              "tarvex_box_up{slot=\"1\",label=\"a\\\"b\"} 1\n"
              "tarvex_box_up{slot=\"2\",label=\"\"} 0\n"
              "# HELP tarvex_detections_total Detections.\n"
              "# TYPE tarvex_detections_total counter\n"
              "tarvex_detections_total 42\n");
}

}  // namespace

// The status document: every text from outside reaches it escaped, and the
// document keeps its fixed shape.
#include "statuspage/CStatusJson.h"

#include <gtest/gtest.h>

TEST(StatusJson, TextsAreEscapedIntoValidJsonStrings) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"", R"("")"},
        {"Jean DUPONT", R"("Jean DUPONT")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\race)", R"("C:\\race")"},
        {"a\tb\r\nc", R"("a\u0009b\u000d\u000ac")"},
        {std::string("chip\0code", 9), R"("chip\u0000code")"},
        {"\x1b[2J\x7f", R"("\u001b[2J\u007f")"},
        // "Renée Müller € 🏃" (hex escapes end at each quote).
        {"Ren\xC3\xA9"
         "e M\xC3\xBC"
         "ller \xE2\x82\xAC \xF0\x9F\x8F\x83",
         "\"Ren\xC3\xA9"
         "e M\xC3\xBC"
         "ller \xE2\x82\xAC \xF0\x9F\x8F\x83\""},
        // Latin-1 from an old chip table, a cut sequence, an overlong '/' and
        // a UTF-16 surrogate: each bad byte becomes U+FFFD.
        {"Ren\xE9", "\"Ren\xEF\xBF\xBD\""},
        {"x\xE2\x82", "\"x\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"</script><img src=x onerror=alert(1)>", R"("</script><img src=x onerror=alert(1)>")"},
    };
    // Streaming c.text after the check labels a failure with the input that caused it.
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

// Only box 1 is filled in and the whole document is compared as one string, so key order, box
// order and the order of the recent entries as given are all fixed. An unset clock offset appears
// as null, while an unset label or clock_checked appears as "".
TEST(StatusJson, DocumentHasEveryBoxAndTheRecentPassagesInOrder) {
    CStatusSnapshot snapshot;
    snapshot.version = "Version 1.20";
    snapshot.count = 3;
    snapshot.link = "connecting";
    // The expected text lists four boxes, so it assumes kBoxes is 4.
    for (int i = 0; i < CStatusSnapshot::kBoxes; ++i) {
        snapshot.boxes[i].slot = i + 1;
        snapshot.boxes[i].state = "Box undefined";
    }
    snapshot.boxes[0].label = "[127.0.0.1:10000 31]";
    snapshot.boxes[0].state = "Box connected";
    snapshot.boxes[0].detections = 3;
    // per_minute is written in index order. With kMinutes of 30, the expected list is 28 zeros,
    // then 1 (index 28), then 2 (the last index).
    snapshot.boxes[0].perMinute.back() = 2;
    snapshot.boxes[0].perMinute[CStatusSnapshot::kMinutes - 2] = 1;
    // A negative offset is written as a bare integer; no value is written as null, not 0.
    snapshot.boxes[0].clockOffsetMs = -412;
    snapshot.boxes[0].clockChecked = "09:58:01";
    snapshot.recent = {{"10:00:02.00", "12", "31", "Jean \"JJ\" DUPONT"},
                       {"10:00:01.00", "E20000A1", "31", ""}};

    // zeros28 is the run before the two set minutes; idle adds two more zeros, giving an untouched
    // box 30 entries.
    const std::string zeros28 = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    const std::string idle = zeros28 + ",0,0";
    const std::string expected =
        R"({"version":"Version 1.20","count":3,"link":"connecting","boxes":[)"
        R"({"slot":1,"label":"[127.0.0.1:10000 31]","state":"Box connected","detections":3,"per_minute":[)" +
        zeros28 +
        R"(,1,2],"clock_offset_ms":-412,"clock_checked":"09:58:01"},)"
        R"({"slot":2,"label":"","state":"Box undefined","detections":0,"per_minute":[)" +
        idle +
        R"(],"clock_offset_ms":null,"clock_checked":""},)"
        R"({"slot":3,"label":"","state":"Box undefined","detections":0,"per_minute":[)" +
        idle +
        R"(],"clock_offset_ms":null,"clock_checked":""},)"
        R"({"slot":4,"label":"","state":"Box undefined","detections":0,"per_minute":[)" +
        idle +
        R"(],"clock_offset_ms":null,"clock_checked":""}],"recent":[)"
        R"({"time":"10:00:02.00","bib":"12","detector":"31","name":"Jean \"JJ\" DUPONT"},)"
        R"({"time":"10:00:01.00","bib":"E20000A1","detector":"31","name":""}]})";
    EXPECT_EQ(StatusJson(snapshot), expected);
}

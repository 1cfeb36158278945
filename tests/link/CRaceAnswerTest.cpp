/*
 * Tests DecodeRaceAnswer and the text helpers around it: status and command names, ordinals,
 * version texts and the AddKepClock command. Answers are compared through Describe, which flattens
 * every field into one string so that a failing case shows them all. The expected answers start
 * from a default CRaceAnswer and set only the fields their kind fills, so decoding must leave
 * every other field at its default. Result lines are built with Join in four layouts: tq05 adds a
 * distance and a nation to tq04, tq06 adds a race, and RES:1 adds a prefix and two leading fields
 * that no result keeps.
 */
#include "link/CRaceAnswer.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using EKind = CRaceAnswer::EKind;

// Separates fields by one backslash, none before the first. Comparing the field's address with
// begin(), and not only whether line is empty, keeps the separators after empty leading fields:
// {"", "", "x"} gives two backslashes and then x, while a test on line alone would give x alone.
std::string Join(std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string& field : fields) {
        if (!line.empty() || &field != fields.begin()) line += '\\';
        line += field;
    }
    return line;
}

// Every field of an answer in one text, so that a failed case shows them all.
std::string Describe(const CRaceAnswer& a) {
    // The kind is cast to int to be written, and texts sit in brackets so that blanks and empty
    // texts stay visible.
    std::ostringstream out;
    out << "kind=" << static_cast<int>(a.kind) << " code=" << a.code << " text=[" << a.text
        << "] hasText=" << a.hasText << " converted=" << a.convertedFields;
    // The result too, which only a result fills: another kind leaves it empty.
    const CRaceResult& r = a.result;
    out << " pass=" << r.pass << " dist=" << r.distance << " nation=[" << r.nation << "] race=["
        << r.race << "] gal=" << r.overallRank << " cat=" << r.categoryRank << " sex=" << r.sexRank
        << " bib=" << r.bib << " last=[" << r.lastName << "] first=[" << r.firstName
        << "] sexText=[" << r.sex << "] scat=[" << r.subCategory << "] catText=[" << r.category
        << "] team=[" << r.team << "] time=[" << r.time << "] status=" << r.status;
    return out.str();
}

// Expected answers, member by member (designated initialisers would leave
// the other members to warnings).
CRaceAnswer Answer(EKind kind, int code = 0) {
    // A default answer, kind and code set; every other field keeps its default.
    CRaceAnswer a;
    a.kind = kind;
    a.code = code;
    return a;
}

// hasText is set even for an empty text, so "NFO:6 " with its blank differs from "NFO:20", which
// has none.
CRaceAnswer Information(int code, const std::string& text) {
    CRaceAnswer a = Answer(EKind::Information, code);
    a.text = text;
    a.hasText = true;
    return a;
}

CRaceAnswer Result(const CRaceResult& result) {
    CRaceAnswer a = Answer(EKind::Result);
    a.result = result;
    return a;
}

CRaceAnswer Undecodable(int converted) {
    CRaceAnswer a = Answer(EKind::Undecodable);
    a.convertedFields = converted;
    return a;
}

// The runner of most cases, as each layout carries it.
CRaceResult Dupont() {
    // Distance, nation and race keep their defaults, since a tq04 line carries none of them.
    CRaceResult r;
    r.pass = 2;
    r.overallRank = 12;
    r.categoryRank = 3;
    r.sexRank = 9;
    r.bib = 125;
    r.lastName = "DUPONT";
    r.firstName = "Jean";
    r.sex = "M";
    r.subCategory = "V1";
    r.category = "Veteran 1";
    r.team = "AC Lyon";
    r.time = "01:02:03";
    r.status = 3;
    return r;
}

// What the RES:1 case with empty texts and non-numbers must yield: only bib and status set.
CRaceResult BibAndStatusOnly(int bib, int status) {
    CRaceResult r;
    r.bib = bib;
    r.status = status;
    return r;
}

// The fields tq05, tq06 and RES:1 add to a tq04 runner.
CRaceResult WithPlace(double distance, std::string nation, std::string race) {
    CRaceResult r = Dupont();
    r.distance = distance;
    r.nation = std::move(nation);
    r.race = std::move(race);
    return r;
}

// Fifteen fields: tag, pass, overall, category and sex ranks, bib, last and first name, sex,
// subcategory, category, team, time, an x field that no result keeps, and status.
const std::string kTq04 = Join({"tq04", "2", "12", "3", "9", "125", "DUPONT", "Jean", "M", "V1",
                                "Veteran 1", "AC Lyon", "01:02:03", "x", "3"});
const std::string kTq05 = Join({"tq05", "2", "21.1", "FRA", "12", "3", "9", "125", "DUPONT", "Jean",
                                "M", "V1", "Veteran 1", "AC Lyon", "01:02:03", "x", "3"});
const std::string kTq06 = Join({"tq06", "2", "21.1", "FRA", "Semi", "12", "3", "9", "125", "DUPONT",
                                "Jean", "M", "V1", "Veteran 1", "AC Lyon", "01:02:03", "x", "3"});
// "RES:1" and then nineteen fields; the leading "a" and "b" and the x before the status appear
// nowhere in the result.
const std::string kRes1 =
    "RES:1\\" + Join({"a", "b", "2", "21.1", "FRA", "Semi", "12", "3", "9", "125", "DUPONT", "Jean",
                      "M", "V1", "Veteran 1", "AC Lyon", "01:02:03", "x", "3"});

TEST(DecodeRaceAnswer, ReadsEveryKindOfAnswer) {
    struct Case {
        const char* what;
        std::string line;
        CRaceAnswer expected;
    };
    // Error codes take a blank, a sign and a CR and are held at INT_MAX when too large, while an
    // information's text keeps the CR; a tag with no number after it is unreadable, not
    // undecodable.
    const Case cases[] = {
        {"error", "ERR:104", Answer(EKind::Error, 104)},
        {"error, blank and sign", "ERR: -7\r", Answer(EKind::Error, -7)},
        {"error beyond int held at its bound", "ERR:99999999999", Answer(EKind::Error, INT_MAX)},
        {"error without a number", "ERR:abc\r", Answer(EKind::Unreadable)},
        {"error with nothing after", "ERR:", Answer(EKind::Unreadable)},
        {"ping answer", "NFO:20", Answer(EKind::Information, 20)},
        {"information with a text", "NFO:5 Marathon 2026", Information(5, "Marathon 2026")},
        {"text keeps the line's end", "NFO:27 4,3,9,0\r", Information(27, "4,3,9,0\r")},
        {"a blank and nothing after it is an empty text", "NFO:6 ", Information(6, "")},
        {"information without a number", "NFO:x 1", Answer(EKind::Unreadable)},

        {"tq04", kTq04, Result(Dupont())},
        {"tq05", kTq05, Result(WithPlace(21.1, "FRA", ""))},
        {"tq06", kTq06, Result(WithPlace(21.1, "FRA", "Semi"))},
        {"RES:1", kRes1, Result(WithPlace(21.1, "FRA", "Semi"))},
        {"status keeps reading past a CR", kTq04 + "\r", Result(Dupont())},
        {"fields after the layout's last are ignored", kTq04 + "\\extra", Result(Dupont())},
        {"RES:1 with a twentieth field", kRes1 + "\\extra", Result(WithPlace(21.1, "FRA", "Semi"))},
        {"RES:1 takes empty texts and reads non-numbers as 0",
         "RES:1\\" + Join({"", "", "x", "?", "", "", "", "", "", "7", "", "", "", "", "", "", "",
                           "", "-8"}),
         Result(BibAndStatusOnly(7, -8))},

        // The tq06 attempt of a tq04 line stops at its seventh field, a name
        // where tq06 has a rank.
        {"tq04 with an empty TEAM",
         Join({"tq04", "2", "12", "3", "9", "125", "DUPONT", "Jean", "M", "V1", "Veteran 1", "",
               "01:02:03", "x", "3"}),
         Undecodable(6)},
        {"tq04 fields under an unknown tag",
         Join({"tq99", "2", "12", "3", "9", "125", "DUPONT", "Jean", "M", "V1", "Veteran 1",
               "AC Lyon", "01:02:03", "x", "3"}),
         Undecodable(6)},
        {"tq05 fields tagged tq06",
         Join({"tq06", "2", "21.1", "FRA", "12", "3", "9", "125", "DUPONT", "Jean", "M", "V1",
               "Veteran 1", "AC Lyon", "01:02:03", "x", "3"}),
         Undecodable(8)},
        {"tq06 with a distance that is no number",
         Join({"tq06", "2", "far", "FRA", "Semi", "12", "3", "9", "125", "DUPONT", "Jean", "M",
               "V1", "Veteran 1", "AC Lyon", "01:02:03", "x", "3"}),
         Undecodable(2)},
        {"tq04 with a status that is no number",
         Join({"tq04", "2", "12", "3", "9", "125", "DUPONT", "Jean", "M", "V1", "Veteran 1",
               "AC Lyon", "01:02:03", "x", "ok"}),
         Undecodable(6)},
        {"line cut short", "tq06\\2\\21.1", Undecodable(3)},
        {"empty line", "", Undecodable(0)},
        {"RES:1 with 18 fields",
         "RES:1\\" + Join({"a", "b", "2", "21.1", "FRA", "Semi", "12", "3", "9", "125", "DUPONT",
                           "Jean", "M", "V1", "Veteran 1", "AC Lyon", "01:02:03", "x"}),
         Undecodable(18)},
        {"RES:1 alone", "RES:1", Undecodable(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing the described texts, not the answers, shows every differing field at once.
        EXPECT_EQ(Describe(DecodeRaceAnswer(c.line)), Describe(c.expected));
    }
    // One answer read into line after line, in both orders, keeps nothing of
    // the line before (a tq04 after a tq06 has no nation, an error no text).
    CRaceAnswer reused;
    // Both orders, so that each kind follows both a fuller and an emptier answer in the reused
    // object.
    for (const bool backwards : {false, true}) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[backwards ? std::size(cases) - 1 - i : i];
            SCOPED_TRACE(std::string(c.what) + (backwards ? ", read backwards" : ", read in turn"));
            // The two-argument form fills an existing answer in place, so fields left from the
            // previous line would show here.
            DecodeRaceAnswer(c.line, reused);
            EXPECT_EQ(Describe(reused), Describe(c.expected));
        }
    }
}

TEST(DecodeRaceAnswer, CutsOverLongTextsToTheirLimits) {
    // 400 bytes, longer than every limit checked below.
    const std::string huge(400, 'z');
    const std::string tq04 = Join(
        {"tq04", "1", "12", "3", "9", "125", huge, huge, huge, huge, huge, huge, huge, huge, "3"});
    const std::string res1 =
        "RES:1\\" + Join({huge, huge, "1", "0", huge, huge, "12", "3", "9", "125", huge, huge, huge,
                          huge, huge, huge, huge, huge, "3"});
    for (const std::string& line : {tq04, res1}) {
        const CRaceAnswer answer = DecodeRaceAnswer(line);
        ASSERT_EQ(answer.kind, EKind::Result) << line.substr(0, 6);
        const CRaceResult& r = answer.result;
        // Names, team and time are cut to 255 bytes, sex and subcategory to 19, category to 49;
        // the status after them is still read.
        EXPECT_EQ(r.lastName, std::string(255, 'z'));
        EXPECT_EQ(r.firstName, std::string(255, 'z'));
        EXPECT_EQ(r.sex, std::string(19, 'z'));
        EXPECT_EQ(r.subCategory, std::string(19, 'z'));
        EXPECT_EQ(r.category, std::string(49, 'z'));
        EXPECT_EQ(r.team, std::string(255, 'z'));
        EXPECT_EQ(r.time, std::string(255, 'z'));
        EXPECT_EQ(r.status, 3);
    }
    // Nation is checked on its own with everything else empty, since only RES:1 here carries it,
    // also cut to 255.
    EXPECT_EQ(DecodeRaceAnswer("RES:1\\" + Join({"", "", "", "", huge, huge, "", "", "", "", "", "",
                                                 "", "", "", "", "", "", ""}))
                  .result.nation,
              std::string(255, 'z'));
    // A tag is cut too, and then no longer names its layout.
    EXPECT_EQ(DecodeRaceAnswer("tq04" + huge + kTq04.substr(4)).kind, EKind::Undecodable);
}

// A line cut anywhere before its status must not be read past its end.
TEST(DecodeRaceAnswer, LinesCutShortAreUndecodable) {
    for (const std::string& line : {kTq04, kTq05, kTq06, kRes1}) {
        const size_t lastSeparator = line.rfind('\\');
        // Every prefix from the empty line up to the one ending just before the last backslash, so
        // none reaches the status field.
        for (size_t length = 0; length <= lastSeparator; ++length)
            EXPECT_EQ(DecodeRaceAnswer(line.substr(0, length)).kind, EKind::Undecodable)
                << line.substr(0, length);
    }
}

TEST(RaceCodeTexts, NameStatusesAndCommands) {
    // Both negative and positive codes have texts; -10 and 999 fall to the generic unknown text.
    EXPECT_EQ(RaceStatusText(-8), "Control time");
    EXPECT_EQ(RaceStatusText(-11), "IR_BIB_NUMBER_REJECTED");
    EXPECT_EQ(RaceStatusText(3), "Detection taken into account for runner");
    EXPECT_EQ(RaceStatusText(102), "No competition/runner/race");
    EXPECT_EQ(RaceStatusText(1000), "Connection refused");
    EXPECT_EQ(RaceStatusText(-10), "unknown status");
    EXPECT_EQ(RaceStatusText(999), "unknown status");
    EXPECT_EQ(RaceCommandName(0), "DETCMD_UNKNOWN");
    EXPECT_EQ(RaceCommandName(28), "Printable Version");
    // 49 and 26 give texts differing only in the case of their first letter, so the test tells a
    // named entry from the fallback.
    EXPECT_EQ(RaceCommandName(49), "Unknown command");
    EXPECT_EQ(RaceCommandName(26), "unknown command");
}

TEST(Ordinal, SaysTheTeensWithTh) {
    const std::pair<int, const char*> cases[] = {
        {1, "1st"},     {2, "2nd"},       {3, "3rd"},     {4, "4th"},     {10, "10th"},
        {11, "11th"},   {12, "12th"},     {13, "13th"},   {21, "21st"},   {22, "22nd"},
        {23, "23rd"},   {101, "101st"},   {111, "111th"}, {112, "112th"}, {113, "113th"},
        {211, "211th"}, {1002, "1002nd"}, {0, "?th"},
    };
    // Numbers ending in 11, 12 or 13 within any hundred take th; 0 gives "?th".
    for (const auto& [n, text] : cases) EXPECT_EQ(Ordinal(n), text) << n;
}

TEST(RaceVersion, FormsTheTextAndComparesAsNumbers) {
    struct Case {
        const char* answer;
        const char* version;  // nullptr: not a version
        bool tooOld;
    };
    // "a,b,c,d" becomes a, a dot, b and c run together, then a letter for d: 0 gives an
    // underscore, 1 "a" and 26 "z", so "4,5,2,1" is "4.52a". Three fields, dots, or a blank before
    // a comma are refused and leave the text unchanged; below 4,4,0,0 is too old, compared as
    // numbers so 10 is above 4.
    const Case cases[] = {
        {"4,3,9,0", "4.39_", true},     {"4,4,0,0", "4.40_", false},  {"4,5,2,1", "4.52a", false},
        {"10,0,0,0", "10.0_", false},   {"3,9,9,26", "3.99z", true},  {"4,4,0,0\r", "4.40_", false},
        {"4,4,0", nullptr, false},      {"4.4.0.0", nullptr, false},  {"", nullptr, false},
        {"4, 4, 0, 0", "4.40_", false}, {"4 ,4,0,0", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string version = "unchanged";
        // A refused answer must leave version untouched, which "unchanged" shows.
        EXPECT_EQ(RaceVersionText(c.answer, version), c.version != nullptr);
        EXPECT_EQ(version, c.version ? c.version : "unchanged");
        EXPECT_EQ(IsRaceVersionTooOld(c.answer), c.tooOld);
    }
    // Numbers beyond what the text can carry must not overflow.
    std::string version;
    // INT_MAX in all four fields must still form a text and count as new enough.
    EXPECT_TRUE(RaceVersionText("2147483647,2147483647,2147483647,2147483647", version));
    EXPECT_FALSE(IsRaceVersionTooOld("2147483647,2147483647,2147483647,2147483647"));
}

TEST(AddKepClockCommand, JoinsTheFieldsWithTabsAndNoBlanks) {
    // Fields inside parentheses, tab-separated: 1, the first argument, the second, 1, the time;
    // the time is passed as given, clock or seconds.
    EXPECT_EQ(AddKepClockCommand("3", "125", "10:02:03.45"),
              "AddKepClock(1\t3\t125\t1\t10:02:03.45)");
    EXPECT_EQ(AddKepClockCommand("12", "E2000016", "3723.45"),
              "AddKepClock(1\t12\tE2000016\t1\t3723.45)");
}

}  // namespace

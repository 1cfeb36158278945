#include "link/CRaceAnswer.h"

#include "detections/KepLine.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace {

constexpr std::string_view kErrorPrefix = "ERR:";
constexpr std::string_view kInformationPrefix = "NFO:";
constexpr std::string_view kResultPrefix = "RES:1";
// "RES:1" and the separator that follows it.
constexpr size_t kResultPrefixLength = 6;

// The race software keeps its texts in fixed buffers of these sizes (less the
// terminating zero); a longer field is cut rather than trusted.
constexpr size_t kTagLimit = 19;
constexpr size_t kLongTextLimit = 255;
constexpr size_t kShortTextLimit = 19;
constexpr size_t kCategoryLimit = 49;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the integer at the start of `text` as "%d" would: leading blanks
// skipped, an optional sign, then at least one digit. Values beyond the range
// of int are held at its bounds instead of overflowing. Returns the number of
// characters consumed, 0 when there is no number.
size_t ScanInt(std::string_view text, int& value) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !IsDigit(text[i])) return 0;
    constexpr long long kBound = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), kBound);
    if (negative)
        value = static_cast<int>(-magnitude);
    else
        value = static_cast<int>(std::min<long long>(magnitude, INT_MAX));
    return i;
}

// Reads a real at the start of `text` as "%f" would.
bool ScanReal(std::string_view text, double& value) {
    // strtod needs the terminating zero; a distance fits the buffer, and a
    // longer text takes a copy of its own.
    char buffer[32];
    std::string longer;
    const char* start = buffer;
    if (text.size() < sizeof buffer) {
        text.copy(buffer, text.size());
        buffer[text.size()] = '\0';
    } else {
        longer.assign(text);
        start = longer.c_str();
    }
    char* end = nullptr;
    const double read = std::strtod(start, &end);
    if (end == start) return false;
    value = read;
    return true;
}

// The most fields any layout reads; what lies beyond them is never looked at.
constexpr size_t kMaxFields = 19;

// The first kMaxFields fields of an answer, split on its backslashes, without
// an allocation: answers come at the pace of the detections.
struct CFields {
    std::string_view field[kMaxFields];
    size_t count = 0;  // at most kMaxFields, however many the line holds
};

CFields SplitFields(std::string_view text) {
    CFields fields;
    // One pass over the characters: fields are a few characters long, too
    // short for a search call per field to pay.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') continue;
        fields.field[fields.count++] = text.substr(start, i - start);
        start = i + 1;
        if (fields.count == kMaxFields) return fields;
    }
    fields.field[fields.count++] = text.substr(start);
    return fields;
}

// A default result, its texts emptied in place: an answer reused line after
// line keeps their storage.
void ClearResult(CRaceResult& r) {
    for (std::string* text : {&r.nation, &r.race, &r.lastName, &r.firstName, &r.sex, &r.subCategory,
                              &r.category, &r.team, &r.time})
        text->clear();
    r.pass = 0;
    r.distance = 0;
    r.overallRank = 0;
    r.categoryRank = 0;
    r.sexRank = 0;
    r.bib = 0;
    r.status = 0;
}

void ClearAnswer(CRaceAnswer& answer) {
    answer.kind = CRaceAnswer::EKind::Undecodable;
    answer.code = 0;
    answer.text.clear();
    answer.hasText = false;
    ClearResult(answer.result);
    answer.convertedFields = 0;
}

// The fields a result layout may hold, in the race software's names.
enum class EField {
    Unused,
    Tag,
    Pass,
    Distance,
    Nation,
    Race,
    OverallRank,
    CategoryRank,
    SexRank,
    Number,
    LastName,
    FirstName,
    Sex,
    SubCategory,
    Category,
    Team,
    Time,
    Unnamed,
    Status,
};

struct CLayout {
    std::string_view tag;  // empty for the "RES:1" layout, which has none
    std::vector<EField> fields;
};

const CLayout& Tq04Layout() {
    using enum EField;
    static const CLayout layout{
        "tq04",
        {Tag, Pass, OverallRank, CategoryRank, SexRank, Number, LastName, FirstName, Sex,
         SubCategory, Category, Team, Time, Unnamed, Status}};
    return layout;
}

const CLayout& Tq05Layout() {
    using enum EField;
    static const CLayout layout{
        "tq05",
        {Tag, Pass, Distance, Nation, OverallRank, CategoryRank, SexRank, Number, LastName,
         FirstName, Sex, SubCategory, Category, Team, Time, Unnamed, Status}};
    return layout;
}

const CLayout& Tq06Layout() {
    using enum EField;
    static const CLayout layout{
        "tq06",
        {Tag, Pass, Distance, Nation, Race, OverallRank, CategoryRank, SexRank, Number, LastName,
         FirstName, Sex, SubCategory, Category, Team, Time, Unnamed, Status}};
    return layout;
}

const CLayout& ResultLayout() {
    using enum EField;
    static const CLayout layout{
        {},
        {Unused, Unused, Pass, Distance, Nation, Race, OverallRank, CategoryRank, SexRank, Number,
         LastName, FirstName, Sex, SubCategory, Category, Team, Time, Unnamed, Status}};
    return layout;
}

// The tagged layouts are read with scanf conversions: a text must hold at
// least one character and a number must be there. The "RES:1" layout takes
// empty texts, and a number that is not there reads as 0.
enum class EStrictness { Scanned, Lenient };

bool StoreText(std::string_view text, size_t limit, std::string& target, EStrictness strictness) {
    if (text.empty() && strictness == EStrictness::Scanned) return false;
    target.assign(text.data(), std::min(text.size(), limit));
    return true;
}

bool StoreInt(std::string_view text, int& target, EStrictness strictness) {
    int value = 0;
    if (ScanInt(text, value) == 0 && strictness == EStrictness::Scanned) return false;
    target = value;
    return true;
}

bool StoreField(EField field, std::string_view text, EStrictness strictness, CRaceResult& r,
                std::string& tag) {
    switch (field) {
        case EField::Unused:
            return true;
        case EField::Tag:
            return StoreText(text, kTagLimit, tag, strictness);
        case EField::Pass:
            return StoreInt(text, r.pass, strictness);
        case EField::Distance: {
            double value = 0;
            if (!ScanReal(text, value) && strictness == EStrictness::Scanned) return false;
            r.distance = value;
            return true;
        }
        case EField::Nation:
            return StoreText(text, kLongTextLimit, r.nation, strictness);
        case EField::Race:
            return StoreText(text, kLongTextLimit, r.race, strictness);
        case EField::OverallRank:
            return StoreInt(text, r.overallRank, strictness);
        case EField::CategoryRank:
            return StoreInt(text, r.categoryRank, strictness);
        case EField::SexRank:
            return StoreInt(text, r.sexRank, strictness);
        case EField::Number:
            return StoreInt(text, r.bib, strictness);
        case EField::LastName:
            return StoreText(text, kLongTextLimit, r.lastName, strictness);
        case EField::FirstName:
            return StoreText(text, kLongTextLimit, r.firstName, strictness);
        case EField::Sex:
            return StoreText(text, kShortTextLimit, r.sex, strictness);
        case EField::SubCategory:
            return StoreText(text, kShortTextLimit, r.subCategory, strictness);
        case EField::Category:
            return StoreText(text, kCategoryLimit, r.category, strictness);
        case EField::Team:
            return StoreText(text, kLongTextLimit, r.team, strictness);
        case EField::Time:
            return StoreText(text, kLongTextLimit, r.time, strictness);
        case EField::Unnamed: {
            std::string ignored;
            return StoreText(text, kShortTextLimit, ignored, strictness);
        }
        case EField::Status:
            return StoreInt(text, r.status, strictness);
    }
    return false;
}

// Converts the fields of `layout` in order, as far as they go; returns how
// many converted before the first that did not.
int ConvertFields(const CLayout& layout, const CFields& fields, EStrictness strictness,
                  CRaceResult& result, std::string& tag) {
    int converted = 0;
    const size_t count = std::min(layout.fields.size(), fields.count);
    for (size_t i = 0; i < count; ++i) {
        if (!StoreField(layout.fields[i], fields.field[i], strictness, result, tag)) break;
        ++converted;
    }
    return converted;
}

void DecodeResultLine(std::string_view line, CRaceAnswer& answer) {
    line.remove_prefix(std::min(line.size(), kResultPrefixLength));
    const CFields fields = SplitFields(line);
    const CLayout& layout = ResultLayout();
    if (fields.count < layout.fields.size()) {
        // No tq06 attempt is made for these lines; the count of fields found
        // tells the operator how short the line was.
        answer.kind = CRaceAnswer::EKind::Undecodable;
        answer.convertedFields = static_cast<int>(fields.count);
        return;
    }
    std::string tag;
    ConvertFields(layout, fields, EStrictness::Lenient, answer.result, tag);
    answer.kind = CRaceAnswer::EKind::Result;
}

void DecodeTaggedLine(std::string_view line, CRaceAnswer& answer) {
    const CFields fields = SplitFields(line);
    // A layout matches only a line whose first field is its tag, whole: the
    // one layout the tag names is the only one worth converting.
    for (const CLayout* layout : {&Tq04Layout(), &Tq05Layout(), &Tq06Layout()}) {
        if (fields.field[0] != layout->tag) continue;
        std::string tag;
        if (ConvertFields(*layout, fields, EStrictness::Scanned, answer.result, tag) ==
            static_cast<int>(layout->fields.size())) {
            answer.kind = CRaceAnswer::EKind::Result;
            return;
        }
        ClearResult(answer.result);
        break;
    }
    // The operator is told how far the tq06 layout went.
    CRaceResult ignored;
    std::string tag;
    answer.kind = CRaceAnswer::EKind::Undecodable;
    answer.convertedFields =
        ConvertFields(Tq06Layout(), fields, EStrictness::Scanned, ignored, tag);
}

// "ERR:<code>" or "NFO:<code>[ text]".
void DecodeCodedLine(std::string_view line, size_t prefixLength, CRaceAnswer::EKind kind,
                     CRaceAnswer& answer) {
    if (ScanInt(line.substr(prefixLength), answer.code) == 0) {
        answer.kind = CRaceAnswer::EKind::Unreadable;
        answer.code = 0;
        return;
    }
    answer.kind = kind;
    if (kind == CRaceAnswer::EKind::Information) {
        const size_t blank = line.find(' ');
        if (blank != std::string_view::npos) {
            answer.hasText = true;
            answer.text.assign(line.substr(blank + 1));
        }
    }
}

struct CCodeText {
    int code;
    const char* text;
};

constexpr CCodeText kStatusTexts[] = {
    {-1, "IR_RUNNER_COURSE_NULL"},
    {-2, "Chip Id. not found"},
    {-3, "IR_RUNNER_TABLE_FULL"},
    {-4, "IR_RUNNER_TIME_SKIPPED"},
    {-5, "Unknown runner"},
    {-6, "Max. pass number reached"},
    {-7, "Detection refused for runner"},
    {-8, "Control time"},
    {-9, "Detection refused for the race"},
    {-11, "IR_BIB_NUMBER_REJECTED"},
    {0, "Runner time unchanged"},
    {1, "Runner time corrected"},
    {2, "Runner time changed"},
    {3, "Detection taken into account for runner"},
    {4, "Runner marked as started"},
    {101, "Internal error"},
    {102, "No competition/runner/race"},
    {103, "Unknown command"},
    {104, "Invalid command"},
    {105, "Result"},
    {106, "No result"},
    {201, "Unknown detector"},
    {202, "Unknown runner"},
    {1000, "Connection refused"},
};

constexpr CCodeText kCommandNames[] = {
    {0, "DETCMD_UNKNOWN"},
    {1, "DETCMD_PUSH_TIME"},
    {2, "DETCMD_GET_KEP"},
    {3, "DETCMD_GET_BIB_NUMBER"},
    {4, "DETCMD_DISPLAY_DETECTOR"},
    {5, "Competition name"},
    {6, "Filename"},
    {7, "Detector list"},
    {8, "Races list"},
    {20, "Ping"},
    {21, "DETCMD_WINKEP_LOCK"},
    {22, "DETCMD_WINKEP_UNLOCK"},
    {23, "DETCMD_WINKEP_EXPEDITION"},
    {24, "Application"},
    {25, "User"},
    {27, "Version"},
    {28, "Printable Version"},
    {49, "Unknown command"},
};

template <size_t N>
std::string LookUp(const CCodeText (&table)[N], int code, const char* unknown) {
    for (const CCodeText& entry : table)
        if (entry.code == code) return entry.text;
    return unknown;
}

// The four numbers "a,b,c,d" of a version answer, read as "%d,%d,%d,%d".
bool ScanVersion(std::string_view text, int (&numbers)[4]) {
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (text.empty() || text.front() != ',') return false;
            text.remove_prefix(1);
        }
        const size_t used = ScanInt(text, numbers[i]);
        if (used == 0) return false;
        text.remove_prefix(used);
    }
    return true;
}

}  // namespace

CRaceAnswer DecodeRaceAnswer(std::string_view line) {
    CRaceAnswer answer;
    DecodeRaceAnswer(line, answer);
    return answer;
}

void DecodeRaceAnswer(std::string_view line, CRaceAnswer& answer) {
    ClearAnswer(answer);
    if (line.starts_with(kErrorPrefix))
        DecodeCodedLine(line, kErrorPrefix.size(), CRaceAnswer::EKind::Error, answer);
    else if (line.starts_with(kInformationPrefix))
        DecodeCodedLine(line, kInformationPrefix.size(), CRaceAnswer::EKind::Information, answer);
    else if (line.starts_with(kResultPrefix))
        DecodeResultLine(line, answer);
    else
        DecodeTaggedLine(line, answer);
}

std::string RaceStatusText(int code) { return LookUp(kStatusTexts, code, "unknown status"); }

std::string RaceCommandName(int code) { return LookUp(kCommandNames, code, "unknown command"); }

std::string Ordinal(int n) {
    std::string text;
    AppendOrdinal(text, n);
    return text;
}

void AppendOrdinal(std::string& out, int n) {
    if (n == 0) {
        out += "?th";
        return;
    }
    // 11, 12 and 13 (and 111, 112...) are said "th" whatever their last digit.
    const long long magnitude = n < 0 ? -static_cast<long long>(n) : n;
    const char* suffix = "th";
    if (magnitude % 100 < 11 || magnitude % 100 > 13) {
        switch (magnitude % 10) {
            case 1:
                suffix = "st";
                break;
            case 2:
                suffix = "nd";
                break;
            case 3:
                suffix = "rd";
                break;
            default:
                break;
        }
    }
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, written.ptr);
    out += suffix;
}

bool RaceVersionText(std::string_view text, std::string& version) {
    int n[4] = {};
    if (!ScanVersion(text, n)) return false;
    // Wide arithmetic, so that absurd numbers in an answer cannot overflow.
    const long long minor = static_cast<long long>(n[1]) * 10 + n[2];
    const char letter = n[3] > 0 ? static_cast<char>(static_cast<unsigned>(n[3] - 1) + 'a') : '_';
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d.%lld%c", n[0], minor, letter);
    version = buffer;
    return true;
}

bool IsRaceVersionTooOld(std::string_view text) {
    int n[4] = {};
    if (!ScanVersion(text, n)) return false;
    // As numbers, not as text: "10.00_" is newer than "4.40_".
    const long long minor = static_cast<long long>(n[1]) * 10 + n[2];
    return std::tuple(n[0], minor, n[3]) < std::tuple(4, 40LL, 0);
}

std::string AddKepClockCommand(std::string_view detectorId, std::string_view bibOrChip,
                               std::string_view timeText) {
    std::string command;
    AppendAddKepClockCommand(command, detectorId, bibOrChip, timeText);
    return command;
}

void AppendAddKepClockCommand(std::string& out, std::string_view detectorId,
                              std::string_view bibOrChip, std::string_view timeText) {
    KepLine::CBuffer fields;
    const size_t length = KepLine::FormatFields(fields, 1, detectorId, bibOrChip, timeText);
    out += "AddKepClock(";
    out.append(fields, length);
    out += ')';
}

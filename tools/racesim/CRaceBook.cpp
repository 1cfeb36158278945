/*
 * Turns each passage the simulator receives into one result line and keeps the per-detector memory
 * behind it. AppendResult finds the detector through Detector(), which caches the last one and
 * numbers new ones in order of first sight. It then counts the pass for the bib or for the raw
 * chip text, ranks a known runner's first pass, picks a status and writes the fields, each
 * followed by a backslash, with a shared tail after the layout's own head. DetectorList and the
 * distance field both rest on that first-sight order.
 */
#include "CRaceBook.h"

#include <charconv>
#include <cstdio>

namespace {

using ELayout = CRaceSimulator::ELayout;

// Text limits of the result fields, as the reading side stores them.
constexpr size_t kShortText = 19;
constexpr size_t kCategoryText = 49;
constexpr size_t kLongText = 255;

// A known runner's nation is picked by bib: bib 101 gives 101 % 7 = 3, "ITA".
const char* const kNations[] = {"FRA", "BEL", "SUI", "ITA", "ESP", "GER", "GBR"};

void AppendInt(std::string& out, int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// One text field: no separator or line end may get into it, and the tagged
// layouts cannot carry an empty text (the reading side's scan needs at least
// one character), so those get "-".
void AppendText(std::string& out, std::string_view text, size_t limit, ELayout layout) {
    if (text.size() > limit) text = text.substr(0, limit);
    if (text.empty() && layout != ELayout::Res1) {
        out += '-';
        return;
    }
    const size_t start = out.size();
    out += text;
    // One pass over the characters, with no search call for each: the
    // simulator shares the processor with the program a benchmark measures.
    for (size_t i = start; i < out.size(); ++i)
        if (out[i] == '\\' || out[i] == '\r' || out[i] == '\n') out[i] = '/';
}

// Only a whole-text number counts: "101" passes, while "", "101a" and values beyond int fail.
bool ParseInt(std::string_view text, int& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

CRaceBook::CRaceBook(const std::vector<CRaceSimulator::CRunner>& runners, int unknownBibStatus)
    : m_unknownBibStatus(unknownBibStatus) {
    for (const auto& runner : runners) m_runners[runner.bib] = runner;
}

CRaceBook::CDetector& CRaceBook::Detector(std::string_view name) {
    // The cached pointer stays valid as the map grows, since unordered_map never moves its
    // elements on rehash.
    if (m_lastDetector != nullptr && m_lastDetectorName == name) return *m_lastDetector;
    m_key.assign(name);
    // m_key is a reused buffer, so a known name costs no new string; a new detector gets the next
    // index, which later sets its distance and its place in DetectorList.
    auto [it, added] = m_detectors.try_emplace(m_key);
    if (added) {
        it->second.index = static_cast<int>(m_detectorOrder.size());
        m_detectorOrder.push_back(m_key);
    }
    m_lastDetectorName = m_key;
    m_lastDetector = &it->second;
    return it->second;
}

std::string CRaceBook::DetectorList() const {
    std::string list;
    for (const auto& name : m_detectorOrder) {
        if (!list.empty()) list += ',';
        list += name;
    }
    return list;
}

std::string CRaceBook::ResultTime(std::string_view time) {
    // "12:34:56.78" keeps what precedes the first '.', "12:34:56"; with no '.', find gives npos
    // and substr keeps the whole text.
    if (time.find(':') != std::string_view::npos)
        return std::string(time.substr(0, time.find('.')));
    int seconds = 0;
    // Seconds: "45296.78" parses 45296, giving 12, 754 % 60 = 34 and 56, so "12:34:56"; negative
    // or unreadable text falls through unchanged.
    if (ParseInt(time.substr(0, time.find('.')), seconds) && seconds >= 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
        return text;
    }
    return std::string(time);
}

void CRaceBook::AppendResult(ELayout layout, std::string_view detectorName,
                             std::string_view bibText, std::string_view time, int forcedStatus,
                             std::string& out) {
    CDetector& detector = Detector(detectorName);
    int bib = 0;
    const bool numeric = ParseInt(bibText, bib);
    const auto found = numeric ? m_runners.find(bib) : m_runners.end();
    const CRaceSimulator::CRunner* runner = found != m_runners.end() ? &found->second : nullptr;
    // from_chars may already have stored a prefix such as 101 from "101x" before the whole parse
    // is refused, so bib must go back to 0.
    if (!numeric) bib = 0;

    // A chip text the software cannot read as a bib still has its passes.
    if (!numeric) m_key.assign(bibText);
    // Unreadable chip texts are counted apart, by their text, and never ranked since they have no
    // runner.
    CPassage& passage = numeric ? detector.passages[bib] : detector.chipPassages[m_key];
    ++passage.passes;
    // Ranks are fixed on the first pass only: the third known bib to reach a detector gets overall
    // rank 3, and its sex and category-plus-sex counters advance likewise; unknown bibs keep rank
    // 0.
    if (passage.passes == 1 && runner != nullptr) {
        passage.overallRank = ++detector.arrivals;
        passage.sexRank = ++detector.sexArrivals[runner->sex];
        passage.categoryRank = ++detector.categoryArrivals[runner->category + "\t" + runner->sex];
    }
    // Unknown bib: the configured status; known: 4 on the first pass, 3 on any later one.
    int status = runner == nullptr ? m_unknownBibStatus : passage.passes == 1 ? 4 : 3;
    if (forcedStatus != 0) status = forcedStatus;
    // m_serial counts every result and shows only in the Res1 layout.
    ++m_serial;

    // Whoever the software does not know still gets a name of sorts.
    static const CRaceSimulator::CRunner kNobody{0, "-", "-", "", "", "", ""};
    const CRaceSimulator::CRunner& who = runner != nullptr ? *runner : kNobody;
    const char separator = '\\';
    const auto text = [&](std::string_view value, size_t limit) {
        AppendText(out, value, limit, layout);
        out += separator;
    };
    const auto number = [&](int64_t value) {
        AppendInt(out, value);
        out += separator;
    };
    const auto distance = [&] {
        char value[32];
        // Detector index 0 lies at "5.000", index 2 at "15.000".
        const auto result = std::to_chars(value, value + sizeof value, 5.0 * (detector.index + 1),
                                          std::chars_format::fixed, 3);
        out.append(value, result.ptr);
        out += separator;
    };
    const std::string_view nation =
        runner != nullptr ? kNations[static_cast<unsigned>(bib) % std::size(kNations)] : "";
    const std::string_view race = runner != nullptr ? "Marathon" : "";

    switch (layout) {
        case ELayout::Tq04:
            text("tq04", kShortText);
            number(passage.passes);
            break;
        case ELayout::Tq05:
            text("tq05", kShortText);
            number(passage.passes);
            distance();
            text(nation, kLongText);
            break;
        case ELayout::Tq06:
            text("tq06", kShortText);
            number(passage.passes);
            distance();
            text(nation, kLongText);
            text(race, kLongText);
            break;
        case ELayout::Res1:
            out += "RES:1";
            out += separator;
            // Two fields the reading side skips: the software's result number
            // and the detector.
            number(m_serial);
            text(detectorName, kLongText);
            number(passage.passes);
            distance();
            text(nation, kLongText);
            text(race, kLongText);
            break;
    }
    number(passage.overallRank);
    number(passage.categoryRank);
    number(passage.sexRank);
    number(bib);
    text(who.lastName, kLongText);
    text(who.firstName, kLongText);
    text(who.sex, kShortText);
    text(who.subCategory, kShortText);
    text(who.category, kCategoryText);
    text(who.team, kLongText);
    text(ResultTime(time), kLongText);
    text(detectorName, kShortText);
    // The status closes the line with no separator after it, only the line end.
    AppendInt(out, status);
    out += '\n';
}

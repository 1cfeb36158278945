/*
 * Reads one box file for the detections and markers of a chosen day and time range, and logs what
 * it finds on the way. Run opens the file, opens the progress window and lets a CSearchPass read
 * the lines in file order. The pass sends each line to the detection or the marker handler, and
 * those fill a CImportResult that it shares with its CChipTexts cache. Once the window closes,
 * Conclude logs the counts, purges near-duplicates from the list and names the chip keys the table
 * lacked.
 */
#include "import/CImportSearch.h"

#include "base/Text.h"
#include "chiptable/CChipTable.h"
#include "import/CBoxFileLine.h"
#include "import/CBoxFileReader.h"
#include "import/CImportCalendar.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <unordered_map>

namespace {

// A transparent hash, so that maps keyed by std::string can be searched with a std::string_view
// without building a string on every line.
struct SHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
// With std::equal_to<> as well as SHash, find() accepts a string_view directly.
template <class T>
using TextMap = std::unordered_map<std::string, T, SHash, std::equal_to<>>;

// The consecutive detections of one date, in file order.
struct SDayGroup {
    int32_t date = 0;
    // Seconds of the day of the group's first and latest detection, taken from each line's
    // seconds.
    int32_t first = 0;
    int32_t last = 0;
    int count = 0;
};

// The closing line of a group, logged when the date changes or the file ends; it repeats the
// opening line and adds the last time and the count, e.g. "Total 3 detections".
std::string GroupSummary(const SDayGroup& group) {
    return "* " + CImportCalendar::LongDate(group.date) + " - First detection at " +
           CImportCalendar::Clock(group.first) + ", last detection at " +
           CImportCalendar::Clock(group.last) + ". Total " + std::to_string(group.count) +
           " detections";
}

// The chip text of each key seen, worked out once per distinct key: a file
// repeats the same few thousand chips over and over.
class CChipTexts {
public:
    // With no table given, a chip's key is its bare chip text, and nothing is ever marked
    // untranslated.
    CChipTexts(const CImportOptions& options, CImportResult& result)
        : m_table(options.chipTable), m_result(result) {}

    struct SChip {
        uint32_t number;
        bool untranslated;
    };

    // Builds the key as prefix, '-' and chip (e.g. "AA" and "000001" give "AA-000001") when a
    // table is given, and returns the cached entry if the key was seen before. Otherwise the chip
    // text is the table's bib as decimal, or the key itself when the table lacks it. Keys that end
    // in the same text share one chip number in the list.
    const SChip& Find(const CBoxFileLine& line) {
        std::string_view key = line.chip;
        if (m_table) {
            // prefix + '-' + chip fits: the line itself is at most 511 bytes.
            const size_t length = line.keyPrefix.size() + 1 + line.chip.size();
            line.keyPrefix.copy(m_key, line.keyPrefix.size());
            m_key[line.keyPrefix.size()] = '-';
            line.chip.copy(m_key + line.keyPrefix.size() + 1, line.chip.size());
            // The key points into m_key, which is overwritten by the next call, so it is copied
            // into a string before it is stored.
            key = std::string_view(m_key, length);
        }
        // Because each key is cached after its first lookup, an untranslated key is appended to
        // result.untranslated only once.
        if (auto found = m_byKey.find(key); found != m_byKey.end()) return found->second;
        SChip chip{0, false};
        std::string text(key);
        if (m_table) {
            int bib = -1;
            if (m_table->LookupBib(key, bib)) {
                text = std::to_string(bib);
            } else {
                chip.untranslated = true;
                m_result.untranslated.emplace_back(key);
            }
        }
        // AddChip is called only the first time a text appears; the 0 is a placeholder that is
        // replaced at once.
        auto [named, added] = m_byText.try_emplace(text, 0u);
        if (added) named->second = m_result.list.AddChip(text);
        chip.number = named->second;
        // References into an unordered_map stay valid when later insertions rehash it, so the
        // caller may keep the returned reference.
        return m_byKey.try_emplace(std::string(key), chip).first->second;
    }

private:
    const CChipTable* const m_table;
    CImportResult& m_result;
    // Reused for every line, so a cache hit builds its key without allocating.
    char m_key[2 * 512];
    TextMap<SChip> m_byKey;
    TextMap<uint32_t> m_byText;
};

// One reading of a box file: the lines in file order, then the summary.
class CSearchPass {
public:
    // The range bounds and midnight of the day come from the same Stamp, so detection stamps and
    // marker stamps compare on one scale.
    CSearchPass(const CImportOptions& options, CImportSink& sink, CImportResult& result)
        : m_options(options),
          m_sink(sink),
          m_result(result),
          m_rangeStart(
              CImportCalendar::Stamp(options.day, options.fromSeconds, options.fromMilliseconds)),
          m_rangeEnd(
              CImportCalendar::Stamp(options.day, options.toSeconds, options.toMilliseconds)),
          m_dayStart(CImportCalendar::Stamp(options.day, 0, 0)),
          m_chips(options, result) {}

    // Reads every line, or those before the operator cancelled.
    void Read(CBoxFileReader& reader) {
        std::string_view text;
        bool overlong = false;
        // Each line is counted before the cancel check, so result.lines includes the line at which
        // a cancel was seen, even though that line is never classified.
        while (reader.Next(text, overlong)) {
            const int lineNumber = ++m_result.lines;
            if (!Step(lineNumber)) {
                m_result.cancelled = true;
                break;
            }
            const CBoxFileLine line = CBoxFileLine::Classify(text, overlong);
            if (line.kind == CBoxFileLine::EKind::Detection)
                Detection(line);
            else if (line.kind == CBoxFileLine::EKind::Marker)
                Marker(line);
            else if (m_options.verbose)
                m_sink.Log(Format("+ Box %s invalid input: %.*s", CImportSearch::kFileTag,
                                  static_cast<int>(line.text.size()), line.text.data()));
        }
        // The group still open at the end, or at a cancel, gets its summary here.
        if (m_group.count > 0) m_sink.Log(GroupSummary(m_group));
    }

    // The counts, the purge and the chips missing from the table.
    void Conclude() {
        CImportResult& result = m_result;
        if (m_options.ignoreUnknownTags && result.rejected > 0)
            m_sink.Log(Format("* %d detection%s rejected: unknown chips", result.rejected,
                              Plural(result.rejected)));
        if (result.accepted == 0)
            m_sink.Log("* No suitable detection found in selected time range");
        else
            m_sink.Log(Format("* %d suitable detection%s found in selected time range",
                              result.accepted, Plural(result.accepted)));
        // The count before the purge has to be logged first, because PurgeDuplicates changes
        // list.Count().
        m_sink.Log(Format("* %d detections before purge", static_cast<int>(result.list.Count())));
        result.list.PurgeDuplicates(m_options.windowMs);
        m_sink.Log(Format("* %d detections after purge (%d ms)",
                          static_cast<int>(result.list.Count()), m_options.windowMs));
        if (!result.untranslated.empty()) {
            std::string keys;
            // At most four keys are listed; with six missing keys, four are shown followed by "
            // ...", and the count still says 6.
            for (size_t i = 0; i < result.untranslated.size() && i < 4; ++i)
                keys += "  " + result.untranslated[i];
            if (result.untranslated.size() > 4) keys += "  ...";
            const long count = static_cast<long>(result.untranslated.size());
            m_sink.Log(Format("* %ld chip%s not found in IPICOTABLE.DTB: %s", count, Plural(count),
                              keys.c_str()));
        }
    }

private:
    // A progress step every hundred lines, and at every hundredth detection
    // found; false when the operator cancelled.
    bool Step(int lineNumber) {
        const int accepted = m_result.accepted;
        if (lineNumber % 100 != 0 &&
            (accepted == 0 || accepted % 100 != 0 || accepted == m_shownAccepted))
            return true;
        m_shownAccepted = accepted;
        return m_sink.Step(Format("%d lines parsed - %d detection%s found in selected time range",
                                  lineNumber, accepted, Plural(accepted)));
    }

    void Detection(const CBoxFileLine& line) {
        const CChipTexts::SChip& chip = m_chips.Find(line);
        // Grouping happens before the range check, so the group summaries describe every detection
        // in the file, including those outside the range.
        if (m_group.count == 0 || line.date != m_group.date) {
            if (m_group.count > 0) m_sink.Log(GroupSummary(m_group));
            m_group = {line.date, line.seconds, line.seconds, 0};
            m_sink.Log("* " + CImportCalendar::LongDate(line.date) + " - First detection at " +
                       CImportCalendar::Clock(line.seconds));
        }
        ++m_group.count;
        m_group.last = line.seconds;

        const int64_t stamp = CImportCalendar::Stamp(line.date, line.seconds, line.milliseconds);
        // Both ends are included, as the options say.
        if (stamp < m_rangeStart || stamp > m_rangeEnd) return;
        // Unknown chips are counted as rejected only when they fall inside the range.
        if (chip.untranslated && m_options.ignoreUnknownTags) {
            ++m_result.rejected;
            if (m_options.verbose)
                m_sink.Log("+ Unknown chip [" + m_result.list.ChipText(chip.number) +
                           "]. Detection discarded!");
            return;
        }
        m_result.list.Add(chip.number, stamp);
        ++m_result.accepted;
    }

    void Marker(const CBoxFileLine& line) {
        // Uses the searched day rather than the marker's own date, with the seconds converted to
        // milliseconds in 64 bits.
        const int64_t stamp = m_dayStart + int64_t{line.seconds} * 1000;
        // Here both ends are excluded, so a marker exactly at either bound is skipped, while a
        // detection there would be kept.
        if (stamp <= m_rangeStart || stamp >= m_rangeEnd) return;
        m_result.markers.push_back({std::string(line.markerDate), std::string(line.markerTime),
                                    std::string(line.label), line.seconds});
        m_sink.Log("+ Marlow Marker: " + std::string(line.label));
    }

    const CImportOptions& m_options;
    CImportSink& m_sink;
    CImportResult& m_result;
    const int64_t m_rangeStart;
    const int64_t m_rangeEnd;
    const int64_t m_dayStart;
    CChipTexts m_chips;
    SDayGroup m_group;
    // The accepted count last shown by Step, so that each multiple of 100 is shown once.
    int m_shownAccepted = 0;
};

}  // namespace

CImportResult CImportSearch::Run(const CImportOptions& options, CImportSink& sink) {
    CImportResult result;
    CBoxFileReader reader;
    // When the file cannot be opened, the result keeps opened false, no progress window opens and
    // nothing is concluded.
    if (!reader.Open(options.path)) {
        sink.Log("File " + options.path + " cannot be opened");
        return result;
    }
    result.opened = true;
    sink.Log("+++ Importing Macsha detections file " + options.path);
    sink.Begin(kProgressTitle, options.path);
    CSearchPass pass(options, sink, result);
    pass.Read(reader);
    // Whatever was read before the failure is still concluded and returned.
    if (reader.Failed()) sink.Log("## File " + options.path + " could not be read to its end");
    sink.End();
    // Runs after End, so the purge and the summary happen with the window already closed.
    pass.Conclude();
    sink.Log("+++ Parsing Macsha detections file done");
    return result;
}

#include "export/CPassageLists.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace PassageLists {

namespace {

// A record with its sort keys beside it, so that sorting tens of thousands of
// records compares small contiguous values instead of following a pointer
// into the work list for each comparison.
struct CKeyed {
    // The first 8 bytes of the bib text, big-endian, zero-padded: compares
    // as the texts do whenever the two differ.
    uint64_t bibPrefix;
    // Milliseconds; an unset time sorts last.
    int64_t time;
    uint32_t bibSize;
    const CWorkResult* record;
};

uint64_t BibPrefix(const std::string& text) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return prefix;
}

int64_t TimeKey(const CChrono& time) {
    if (!time.IsSet()) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(time.Seconds()) * 1000 + time.Milliseconds();
}

CKeyed Keyed(const CWorkResult* record) {
    return {BibPrefix(record->bibOrChip), TimeKey(record->time),
            static_cast<uint32_t>(record->bibOrChip.size()), record};
}

// The bib texts' byte order.
int CompareBib(const CKeyed& a, const CKeyed& b) {
    if (a.bibPrefix != b.bibPrefix) return a.bibPrefix < b.bibPrefix ? -1 : 1;
    // Equal first 8 bytes of two short texts: the shorter one is the prefix
    // of the other.
    if (a.bibSize <= 8 && b.bibSize <= 8)
        return a.bibSize == b.bibSize ? 0 : a.bibSize < b.bibSize ? -1 : 1;
    return a.record->bibOrChip.compare(b.record->bibOrChip);
}

bool KeyedRunnerLess(const CKeyed& a, const CKeyed& b) {
    if (const int c = CompareBib(a, b); c != 0) return c < 0;
    return a.time < b.time;
}

bool KeyedTimeLess(const CKeyed& a, const CKeyed& b) {
    if (a.time != b.time) return a.time < b.time;
    return CompareBib(a, b) < 0;
}

std::vector<CKeyed> KeyedOf(const CWorkRefs& refs) {
    std::vector<CKeyed> keyed;
    keyed.reserve(refs.size());
    for (const CWorkResult* record : refs) keyed.push_back(Keyed(record));
    return keyed;
}

// Sorted by time, back to plain pointers.
CWorkRefs InTimeOrder(std::vector<CKeyed> keyed) {
    std::sort(keyed.begin(), keyed.end(), KeyedTimeLess);
    CWorkRefs refs;
    refs.reserve(keyed.size());
    for (const CKeyed& k : keyed) refs.push_back(k.record);
    return refs;
}

}  // namespace

bool RunnerLess(const CWorkResult* a, const CWorkResult* b) {
    if (const int c = a->bibOrChip.compare(b->bibOrChip); c != 0) return c < 0;
    return a->time < b->time;
}

bool TimeLess(const CWorkResult* a, const CWorkResult* b) {
    if (a->time != b->time) return a->time < b->time;
    return a->bibOrChip < b->bibOrChip;
}

bool DetectorLess(const CWorkResult* a, const CWorkResult* b) {
    if (a->detector != b->detector) return a->detector < b->detector;
    return TimeLess(a, b);
}

std::vector<CStatLineEntry> DetectorLines(const CWorkList& work,
                                          std::vector<CDetectorResList>* groups) {
    std::vector<CStatLineEntry> lines;
    if (groups) groups->clear();
    if (work.Empty()) return lines;
    // The detector table is in text order already: one bucket per detector
    // gives the detector order, and each group's earliest record is its
    // minimum in time order. The group's own order matters to nobody (the
    // repeat filter sorts it), so the groups keep the work list's order.
    std::vector<CDetectorResList> buckets(work.DetectorCount());
    std::vector<size_t> sizes(work.DetectorCount(), 0);
    for (const CWorkResult& record : work.Records()) ++sizes[record.detector];
    for (size_t d = 0; d < buckets.size(); ++d) {
        buckets[d].detector = static_cast<uint32_t>(d);
        buckets[d].records.reserve(sizes[d]);
    }
    for (const CWorkResult& record : work.Records())
        buckets[record.detector].records.push_back(&record);

    for (CDetectorResList& bucket : buckets) {
        if (bucket.records.empty()) continue;
        const CWorkResult* first =
            *std::min_element(bucket.records.begin(), bucket.records.end(), TimeLess);
        CStatLineEntry& line = lines.emplace_back();
        line.count = static_cast<int>(bucket.records.size());
        line.detectorId = work.Detector(bucket.detector);
        line.firstBib = first->bibOrChip;
        line.firstTime = first->time;
        if (groups) groups->push_back(std::move(bucket));
    }
    return lines;
}

CRepeatFilterResult RepeatFilter(CWorkRefs records, const CChrono& gap) {
    CRepeatFilterResult result;
    std::vector<CKeyed> keyed = KeyedOf(records);
    records.clear();
    records.shrink_to_fit();
    std::sort(keyed.begin(), keyed.end(), KeyedRunnerLess);
    std::vector<CKeyed> kept;
    kept.reserve(keyed.size());
    for (size_t begin = 0; begin < keyed.size();) {
        size_t end = begin + 1;
        while (end < keyed.size() && SameRunner(*keyed[end].record, *keyed[begin].record)) ++end;
        int passes = 0;
        for (size_t k = begin; k < end; ++k) {
            // Compared with the entry just before, kept or not.
            const bool repeat =
                k > begin && keyed[k].record->time <= CChrono::Sum(keyed[k - 1].record->time, gap);
            if (repeat) continue;
            kept.push_back(keyed[k]);
            ++passes;
        }
        result.maxPasses = std::max(result.maxPasses, passes);
        begin = end;
    }
    result.kept = InTimeOrder(std::move(kept));
    return result;
}

std::vector<CWorkRefs> PassageLists(const CWorkRefs& kept, int maxPasses) {
    std::vector<std::vector<CKeyed>> lists(static_cast<size_t>(std::max(maxPasses, 0)));
    std::vector<CKeyed> byRunner = KeyedOf(kept);
    std::sort(byRunner.begin(), byRunner.end(), KeyedRunnerLess);
    for (size_t begin = 0; begin < byRunner.size();) {
        size_t end = begin + 1;
        while (end < byRunner.size() && SameRunner(*byRunner[end].record, *byRunner[begin].record))
            ++end;
        for (size_t k = begin; k < end && k - begin < lists.size(); ++k)
            lists[k - begin].push_back(byRunner[k]);
        begin = end;
    }
    std::vector<CWorkRefs> result;
    result.reserve(lists.size());
    for (std::vector<CKeyed>& list : lists) result.push_back(InTimeOrder(std::move(list)));
    return result;
}

}  // namespace PassageLists

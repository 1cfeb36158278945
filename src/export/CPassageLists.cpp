#include "export/CPassageLists.h"

#include <algorithm>

namespace PassageLists {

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
    CWorkRefs all;
    all.reserve(work.Size());
    for (const CWorkResult& record : work.Records()) all.push_back(&record);
    std::sort(all.begin(), all.end(), DetectorLess);

    for (size_t begin = 0; begin < all.size();) {
        size_t end = begin + 1;
        while (end < all.size() && all[end]->detector == all[begin]->detector) ++end;
        CStatLineEntry& line = lines.emplace_back();
        line.count = static_cast<int>(end - begin);
        line.detectorId = work.Detector(all[begin]->detector);
        line.firstBib = all[begin]->bibOrChip;
        line.firstTime = all[begin]->time;
        if (groups)
            groups->push_back({all[begin]->detector, CWorkRefs(all.begin() + begin, all.begin() + end)});
        begin = end;
    }
    return lines;
}

CRepeatFilterResult RepeatFilter(CWorkRefs records, const CChrono& gap) {
    CRepeatFilterResult result;
    std::sort(records.begin(), records.end(), RunnerLess);
    result.kept.reserve(records.size());
    for (size_t begin = 0; begin < records.size();) {
        size_t end = begin + 1;
        while (end < records.size() && SameRunner(*records[end], *records[begin])) ++end;
        int passes = 0;
        for (size_t k = begin; k < end; ++k) {
            // Compared with the entry just before, kept or not.
            const bool repeat =
                k > begin && records[k]->time <= CChrono::Sum(records[k - 1]->time, gap);
            if (repeat) continue;
            result.kept.push_back(records[k]);
            ++passes;
        }
        result.maxPasses = std::max(result.maxPasses, passes);
        begin = end;
    }
    std::sort(result.kept.begin(), result.kept.end(), TimeLess);
    return result;
}

std::vector<CWorkRefs> PassageLists(const CWorkRefs& kept, int maxPasses) {
    std::vector<CWorkRefs> lists(static_cast<size_t>(std::max(maxPasses, 0)));
    CWorkRefs byRunner(kept);
    std::sort(byRunner.begin(), byRunner.end(), RunnerLess);
    for (size_t begin = 0; begin < byRunner.size();) {
        size_t end = begin + 1;
        while (end < byRunner.size() && SameRunner(*byRunner[end], *byRunner[begin])) ++end;
        for (size_t k = begin; k < end && k - begin < lists.size(); ++k)
            lists[k - begin].push_back(byRunner[k]);
        begin = end;
    }
    for (CWorkRefs& list : lists) std::sort(list.begin(), list.end(), TimeLess);
    return lists;
}

}  // namespace PassageLists

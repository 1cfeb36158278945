#pragma once

#include <cstdint>
#include <map>

// The lines of one incoming file that the link holds back, as spans of
// consecutive line numbers, each with where its first line begins. Box
// threads forward their detections in nearly, not exactly, the order of the
// file: a late one joins the span it continues, or starts its own, and
// neighbouring spans merge, so the spans stay few.
// Not thread-safe: the link guards it.
class CHeldSpans final {
public:
    void Add(int sequence, int64_t offset);
    bool Empty() const { return m_spans.empty(); }
    // The span with the lowest numbers; false when there is none.
    bool Front(int& first, int& last, int64_t& offset) const;
    // The lines `from` to `to` (to >= from - 1) are done with; the line after
    // `to` begins at `nextOffset`. They lie in one span, which may have grown
    // or merged with its neighbours since Front() gave it.
    void Taken(int from, int to, int64_t nextOffset);

private:
    struct CSpan {
        int last = 0;
        int64_t offset = 0;
    };
    std::map<int, CSpan> m_spans;  // by first line
};

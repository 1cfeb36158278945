/*
 * Keeps held-back line numbers as a map from each span's first line to its last line and starting
 * offset; Add grows or merges spans, Front gives the lowest, and Taken cuts a consumed range out.
 */
#include "link/CHeldSpans.h"

#include <iterator>

void CHeldSpans::Add(int sequence, int64_t offset) {
    auto next = m_spans.upper_bound(sequence);
    if (next != m_spans.begin()) {
        const auto previous = std::prev(next);
        // Example: spans 3–5 and 7–9, Add(6) extends 3–5 to 6, then absorbs 7–9 into 3–9 at the
        // first span's offset.
        if (previous->second.last == sequence - 1) {
            previous->second.last = sequence;
            if (next != m_spans.end() && next->first == sequence + 1) {
                previous->second.last = next->second.last;
                m_spans.erase(next);
            }
            return;
        }
    }
    CSpan span{sequence, offset};
    if (next != m_spans.end() && next->first == sequence + 1) {
        span.last = next->second.last;
        m_spans.erase(next);
    }
    m_spans.emplace(sequence, span);
}

bool CHeldSpans::Front(int& first, int& last, int64_t& offset) const {
    if (m_spans.empty()) return false;
    const auto& [key, span] = *m_spans.begin();
    first = key;
    last = span.last;
    offset = span.offset;
    return true;
}

void CHeldSpans::Taken(int from, int to, int64_t nextOffset) {
    if (to < from) return;
    auto it = m_spans.upper_bound(from);
    if (it == m_spans.begin()) return;
    --it;
    const int first = it->first;
    const CSpan span = it->second;
    if (span.last < from) return;
    m_spans.erase(it);
    // Span 3–9 with Taken(5,6,x) leaves 3–4 at the old offset and 7–9 at x; a range starting in no
    // span changes nothing.
    if (first < from) m_spans.emplace(first, CSpan{from - 1, span.offset});
    if (to < span.last) m_spans.emplace(to + 1, CSpan{span.last, nextOffset});
}

#include "chiptable/CChipIndex.h"

#include <cstring>
#include <utility>

namespace {

// Stored codes are never longer, so a longer code cannot be in the table.
constexpr std::size_t kMaxKey = CKepItem::kMaxChipLength;
constexpr std::size_t kMaxKeyWords = (kMaxKey + 7) / 8;

std::size_t WordsFor(std::size_t length) { return (length + 7) / 8; }

// Lower case of the ASCII capitals among eight bytes at once. A byte is a
// capital when its low seven bits are at least 'A' and below '[', and its top
// bit is clear; adding to the low seven bits never carries into the next byte.
std::uint64_t FoldWord(std::uint64_t word) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kTop = 0x8080808080808080ull;
    const std::uint64_t low = word & kLow7;
    const std::uint64_t atLeastA = low + 0x3F3F3F3F3F3F3F3Full;  // 0x80 - 'A'
    const std::uint64_t pastZ = low + 0x2525252525252525ull;     // 0x80 - ('Z' + 1)
    const std::uint64_t capital = atLeastA & ~pastZ & ~word & kTop;
    return word | (capital >> 2);  // 0x80 >> 2 is the 0x20 of lower case
}

// A code folded to lower case (ASCII letters only), packed eight bytes to a
// word with zeros after its end, and hashed on the way. The packing differs
// between a whole word and the last, partial one, but is the same for every
// code of a given length, which is all that equality needs. Words are built in
// registers: storing bytes and reading them back as words would stall.
struct SFoldedKey {
    std::uint64_t words[kMaxKeyWords];
    std::size_t length;
    std::uint64_t hash;

    // `text` must be at most kMaxKey bytes.
    explicit SFoldedKey(std::string_view text) : length(text.size()) {
        constexpr std::uint64_t kMultiplier = 0xBF58476D1CE4E5B9ull;
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
        for (std::size_t w = 0; w < WordsFor(length); ++w) {
            std::uint64_t word = 0;
            if (8 * w + 8 <= length) {
                std::memcpy(&word, text.data() + 8 * w, sizeof word);
                word = FoldWord(word);
            } else {
                for (std::size_t b = 0; 8 * w + b < length; ++b) {
                    unsigned char c = static_cast<unsigned char>(text[8 * w + b]);
                    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
                    word |= static_cast<std::uint64_t>(c) << (8 * b);
                }
            }
            words[w] = word;
            h = (h ^ word) * kMultiplier;
            h ^= h >> 31;
        }
        // The finaliser of MurmurHash3: the low bits, which pick the slot, then
        // depend on every byte.
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        hash = h;
    }

    // Never 0, which marks a free slot.
    std::uint32_t Tag() const { return static_cast<std::uint32_t>(hash >> 32) | 1u; }

    bool Equals(const std::uint64_t* stored) const {
        for (std::size_t w = 0; w < WordsFor(length); ++w)
            if (words[w] != stored[w]) return false;
        return true;
    }
};

}  // namespace

CChipIndex::CChipIndex(std::vector<CKepItem> entries) : m_entries(std::move(entries)) {
    if (m_entries.empty()) return;
    std::size_t slots = 8;
    while (slots < 2 * m_entries.size()) slots *= 2;
    m_slots.resize(slots);
    const std::size_t mask = slots - 1;
    m_byBib.reserve(m_entries.size());

    for (std::uint32_t i = 0; i < m_entries.size(); ++i) {
        const CKepItem& item = m_entries[i];
        // Emplace keeps what is there: duplicates are stored, the first one answers.
        if (item.bib >= 0 && item.bib <= 0xFFFF)
            m_byBib.emplace(static_cast<std::uint16_t>(item.bib), i);

        const SFoldedKey key(std::string_view(item.chip).substr(0, kMaxKey));
        const std::uint32_t tag = key.Tag();
        for (std::size_t s = key.hash & mask;; s = (s + 1) & mask) {
            SSlot& slot = m_slots[s];
            if (slot.tag == 0) {
                slot.tag = tag;
                slot.keyOffset = static_cast<std::uint32_t>(m_keys.size());
                slot.keyLength = static_cast<std::uint32_t>(key.length);
                slot.bib = item.bib;
                m_keys.insert(m_keys.end(), key.words, key.words + WordsFor(key.length));
                break;
            }
            if (slot.tag == tag && slot.keyLength == key.length &&
                key.Equals(&m_keys[slot.keyOffset]))
                break;  // a later duplicate: the first entry keeps the code
        }
    }
}

bool CChipIndex::FindChip(std::string_view chip, int& bib) const {
    if (m_slots.empty() || chip.size() > kMaxKey) return false;
    const SFoldedKey key(chip);
    const std::uint32_t tag = key.Tag();
    const std::size_t mask = m_slots.size() - 1;
    // The table is at most half full, so a free slot ends every probe.
    for (std::size_t s = key.hash & mask;; s = (s + 1) & mask) {
        const SSlot& slot = m_slots[s];
        if (slot.tag == 0) return false;
        if (slot.tag == tag && slot.keyLength == key.length &&
            key.Equals(&m_keys[slot.keyOffset])) {
            bib = slot.bib;
            return true;
        }
    }
}

const CKepItem* CChipIndex::FindBib(std::uint16_t bib) const {
    auto found = m_byBib.find(bib);
    return found == m_byBib.end() ? nullptr : &m_entries[found->second];
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chiptable/CKepItem.h"

// One loaded chip table, frozen: the entries in file order and two hash indexes
// over them, so that a lookup costs the same for fifty entries or fifty
// thousand. Never changed after construction, which is what lets box threads
// read it while the window thread builds its successor.
//
// Codes match without regard to ASCII case only: chip codes are hexadecimal or
// plain letters and digits, and the bytes of a UTF-8 file are used as they are.
class CChipIndex final {
public:
    explicit CChipIndex(std::vector<CKepItem> entries);
    CChipIndex(const CChipIndex&) = delete;
    CChipIndex& operator=(const CChipIndex&) = delete;

    std::size_t Count() const { return m_entries.size(); }

    // The bib of the first entry (in file order) whose code equals `chip`.
    bool FindChip(std::string_view chip, int& bib) const;
    // The first entry whose bib equals `bib`, or nullptr.
    const CKepItem* FindBib(std::uint16_t bib) const;

private:
    // One distinct code of the open-addressing table (linear probing). The
    // code's folded words are in m_keys from keyOffset on; a slot whose tag is 0
    // is free. The bib is kept here so that a lookup touches the slot and the
    // code only.
    struct SSlot {
        std::uint32_t tag = 0;
        std::uint32_t keyOffset = 0;
        std::uint32_t keyLength = 0;
        std::int32_t bib = 0;
    };

    const std::vector<CKepItem> m_entries;
    // Every distinct code in lower case, eight bytes to a word, zero-padded to
    // whole words, back to back.
    std::vector<std::uint64_t> m_keys;
    // Size is a power of two, at least twice the number of distinct codes.
    std::vector<SSlot> m_slots;
    // Only bibs that fit 16 bits are indexed: bib lookups are made with a
    // 16-bit value, so a larger bib can never be asked for.
    std::unordered_map<std::uint16_t, std::uint32_t> m_byBib;
};

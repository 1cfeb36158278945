#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "chiptable/CKepItem.h"

// Reads a chip table file into entries. Knows the two line layouts and the
// per-line test that tells the bib from the chip code; holds no state.
//
// Encodings: ANSI, or UTF-8 behind its mark EF BB BF (the mark is skipped, the
// bytes are kept as they are). A file that starts with a UTF-16 mark is
// refused, since its lines would be read as garbage. Lines end with LF or
// CR LF.
//
// Each line is parsed whole. Reading in fixed-size pieces would make the tail
// of an over-long line a line of its own, and text from the middle of a line
// (a comment ending in a number, say) could then come out as a chip and a bib.
class CChipTableFile final {
public:
    // Fields are kept to this many characters; the rest of a longer field is
    // dropped (never taken as the next field).
    static constexpr std::size_t kMaxFieldLength = 255;

    enum class ELayout {
        // Two fields separated by white space, or by the first semicolon when the
        // line holds no white space; each line decides which field is the bib.
        General,
        // Chip code, white space, decimal number stored in its low 16 bits.
        // Used for a file named KEPTABLE.DTB, in any case.
        Fixed,
    };

    // The layout chosen by the file-name part of `path`.
    static ELayout LayoutFor(const std::string& path);

    // Appends the entries of the file at `path` to `entries`, in file order.
    // On failure returns false with one of the reasons "Error opening file: %s",
    // "Error empty file, or nearly empty: %s" (fewer than 3 bytes) or
    // "Error file encoding (UTF16): %s". A file without a single usable line is
    // a success with no entries.
    static bool Read(const std::string& path, std::vector<CKepItem>& entries, std::string& reason);

    // One line (its line end may be present). False when the line gives no entry.
    static bool ParseLine(std::string_view line, ELayout layout, CKepItem& item);

    // Whether a field of the general layout is a bib: double quotes around it
    // are ignored, and the text is cut at its last ',', then its last '.', then
    // its last ';' (so "1234," and "12.5" are the numbers 1234 and 12). What is
    // left must be one or more decimal digits with a value that fits a 32-bit
    // int; a longer run of digits is not a number, so a long numeric chip code
    // is taken as the chip.
    static bool NumberTest(std::string_view field, int& value);
};

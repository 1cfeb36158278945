/*
 * Checks one UTF-8 sequence. The lead byte fixes the sequence's length and the allowed range of
 * its second byte, and every later byte must fall in 0x80 to 0xBF. Any other lead byte gives 0 at
 * once, including the two-byte leads below 0xC2, which could only form overlong sequences.
 */
#include "statuspage/Utf8Text.h"

size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrower second-byte bounds refuse overlong three-byte forms after 0xE0 and
        // surrogates after 0xED.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // In the same way, 0xF0 refuses overlong four-byte forms and 0xF4 refuses code points past
        // U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid: a lone 0xE2 as the last byte gives 0.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

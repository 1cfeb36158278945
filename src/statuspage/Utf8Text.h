#pragma once

#include <cstddef>
#include <string_view>

// Length of the well-formed UTF-8 sequence starting at `text[i]`, or 0 when
// the bytes there are not one (overlong forms, surrogates and code points
// past U+10FFFF included). Both documents of the page keep valid UTF-8 and
// replace every byte of an invalid sequence by U+FFFD with it.
size_t Utf8SequenceLength(std::string_view text, size_t i);

// U+FFFD, what an invalid byte becomes.
inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

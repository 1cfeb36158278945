#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Every fuzz target defines this, the entry point libFuzzer calls with one
// input of untrusted bytes; the replay driver calls it on each corpus file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Calls `each` for every line of `text` (split at LF, CR LF or a lone CR).
template <class TEach>
void ForEachLine(std::string_view text, TEach each) {
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            if (i > start || (i < text.size())) each(text.substr(start, i - start));
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
}

// Texts from outside as the status page's JSON strings: whatever the bytes,
// the result is quoted, free of raw control characters and valid UTF-8.
#include "FuzzSupport.h"

#include "statuspage/CStatusJson.h"

#include <cstdlib>

namespace {

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80                    ? 1
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string json = JsonString(AsText(data, size));
    if (json.size() < 2 || json.front() != '"' || json.back() != '"') std::abort();
    for (unsigned char c : json)
        if (c < 0x20 || c == 0x7F) std::abort();
    if (!IsValidUtf8(json)) std::abort();
    return 0;
}

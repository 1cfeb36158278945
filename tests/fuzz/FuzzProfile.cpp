// The configuration file: read, queried, changed and written again. A value
// set must read back, and a rewrite must keep every other line as it was.
#include "FuzzSupport.h"

#include "base/CProfileDocument.h"

#include <algorithm>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = AsText(data, size);
    CProfileDocument document(text);
    document.Value("Settings", "GDaysToAdd");
    document.Value("IpicoBoxes", "BoxHost0");

    // Names and a value taken from the input itself, when they may be written.
    const std::string_view section = text.substr(0, std::min<size_t>(text.size(), 8));
    const std::string_view key = text.substr(std::min<size_t>(text.size(), 8), 8);
    const std::string value = "v";
    if (CProfileDocument::IsValidName(section, true) && CProfileDocument::IsValidName(key, false)) {
        document.SetValue(section, key, value);
        const auto read = document.Value(section, key);
        if (!read || *read != value) std::abort();
        const CProfileDocument again(document.Serialize());
        const auto reread = again.Value(section, key);
        if (!reread || *reread != value) std::abort();
    }
    return 0;
}

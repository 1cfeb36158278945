// A directory listing as a server sends it, read in both forms; each file
// found is matched against masks taken from the input.
#include "FuzzSupport.h"

#include "ftp/CFtpListing.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = AsText(data, size);
    // The first line doubles as a mask, as an operator may type any.
    const std::string_view mask = text.substr(0, text.find('\n'));
    for (const bool machine : {false, true}) {
        std::vector<CFtpFileDesc> files;
        ParseFtpListing(text, machine, files);
        for (const CFtpFileDesc& file : files) {
            // A listed file always has a name to fetch it by.
            if (file.size < 0 || file.name.empty()) std::abort();
            MatchesFtpMask(file.name, mask);
            // '?' and '*' match themselves too: a name is always its own mask.
            if (!MatchesFtpMask(file.name, file.name) || !MatchesFtpMask(file.name, "*"))
                std::abort();
        }
    }
    return 0;
}

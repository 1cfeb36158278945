// A request head as any client may send it to the status page: whatever the
// bytes, the head's end lies within them and is found however the bytes
// trickle in, the parsed fields hold no control character, and the Host
// check gives an answer.
#include "FuzzSupport.h"

#include "statuspage/CHostAllowList.h"
#include "statuspage/CHttpRequestHead.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = AsText(data, size);
    const size_t length = HttpHeadLength(input);
    if (length > input.size()) std::abort();
    // Looked through in two pieces, as a head that arrives in two reads.
    for (size_t cut : {size / 2, size / 3}) {
        const size_t early = HttpHeadLength(input.substr(0, cut));
        const size_t late = early ? early : HttpHeadLength(input, cut);
        if (late != length) std::abort();
    }
    CHttpRequestHead request;
    if (!ParseHttpRequestHead(input.substr(0, length ? length : input.size()), request)) return 0;
    for (const std::string* field : {&request.method, &request.path, &request.host})
        for (const char c : *field)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) std::abort();
    if (request.path.find('?') != std::string::npos) std::abort();
    const CHostAllowList hosts("::1", SplitHostNames("race.example, finish.local"));
    if (hosts.Allows(request.host, "127.0.0.1") && request.host.empty()) std::abort();
    return 0;
}

// An answer line from the race software, in every layout, and the version
// text of an information answer.
#include "FuzzSupport.h"

#include "link/CRaceAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ForEachLine(AsText(data, size), [](std::string_view line) {
        const CRaceAnswer answer = DecodeRaceAnswer(line);
        RaceStatusText(answer.code);
        RaceCommandName(answer.code);
        std::string version;
        RaceVersionText(answer.text, version);
        RaceVersionText(line, version);
    });
    return 0;
}

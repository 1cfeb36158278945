// A box file: read through the import's line reader as the import reads it,
// each line classified. What comes out as a detection or a marker must hold a
// time that exists and views inside the line.
#include "FuzzSupport.h"

#include "import/CBoxFileLine.h"
#include "import/CBoxFileReader.h"
#include "import/CImportCalendar.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

bool Inside(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

void Check(std::string_view line, bool overlong) {
    const CBoxFileLine classified = CBoxFileLine::Classify(line, overlong);
    if (overlong && classified.kind != CBoxFileLine::EKind::Invalid) std::abort();
    if (classified.kind == CBoxFileLine::EKind::Invalid) return;
    if (!Inside(classified.text, line)) std::abort();
    if (classified.seconds < 0 || classified.seconds >= 86400) std::abort();
    if (classified.kind == CBoxFileLine::EKind::Detection) {
        if (!CImportCalendar::IsValidDate(classified.date) || classified.milliseconds > 999)
            std::abort();
        if (!Inside(classified.keyPrefix, line) || !Inside(classified.chip, line)) std::abort();
    } else if (!Inside(classified.markerDate, line) || !Inside(classified.markerTime, line) ||
               !Inside(classified.label, line)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ForEachLine(AsText(data, size), [](std::string_view line) { Check(line, false); });

    const int fd = memfd_create("box.txt", 0);
    if (fd < 0) return 0;
    CBoxFileReader reader;
    if (write(fd, data, size) == static_cast<ssize_t>(size) &&
        reader.Open("/proc/self/fd/" + std::to_string(fd))) {
        std::string_view line;
        bool overlong = false;
        while (reader.Next(line, overlong)) {
            if (line.size() > CBoxFileReader::kMaxLine) std::abort();
            Check(line, overlong);
        }
    }
    close(fd);
    return 0;
}

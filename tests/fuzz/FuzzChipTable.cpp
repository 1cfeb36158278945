// A chip table file: each line in both layouts, then the whole file loaded
// and looked up as the program loads it.
#include "FuzzSupport.h"

#include "chiptable/CChipTable.h"
#include "chiptable/CChipTableFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = AsText(data, size);
    ForEachLine(text, [](std::string_view line) {
        CKepItem item;
        CChipTableFile::ParseLine(line, CChipTableFile::ELayout::General, item);
        CChipTableFile::ParseLine(line, CChipTableFile::ELayout::Fixed, item);
        int value = 0;
        CChipTableFile::NumberTest(line, value);
    });

    // The loader reads a path: hand it the bytes through an anonymous file.
    const int fd = memfd_create("ChipTable.dtb", 0);
    if (fd < 0) return 0;
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        CChipTable table;
        std::string reason;
        if (table.LoadChipTableFile("/proc/self/fd/" + std::to_string(fd), reason)) {
            int bib = 0;
            std::string chip;
            table.LookupBib(text.substr(0, 16), bib);
            table.LookupChip(bib, chip);
            table.FindChipOfBib(bib, chip);
        }
    }
    close(fd);
    return 0;
}

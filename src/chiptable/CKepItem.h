#pragma once

#include <cstddef>
#include <string>

// One line of the chip translation table: the code a chip reports and the bib
// of the runner who wears it.
struct CKepItem final {
    // Codes are kept to this many characters; longer ones are cut when read.
    static constexpr std::size_t kMaxChipLength = 63;

    std::string chip;
    int bib = 0;
};

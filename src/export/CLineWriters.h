#pragma once

#include "export/CPassageLists.h"

#include <string>

// The two line formats of the passage files. Each file is written whole under
// a temporary name in its folder and renamed, so the scoring software or an
// upload never reads half a file; a file that cannot be written leaves no
// file under its name. Lines end with CR LF.
namespace LineWriters {

// The detection file's line (KepLine): the line number, the detector, the bib
// or chip, 1, the time text as recorded, 2 for an absolute clock else 1.
std::string DetectionLines(const CWorkRefs& list, const std::string& detectorId);

// With `logica`: the two header lines, then "%s\t%s\t" with the bib or chip
// and the passage time (time less handicap) rounded up to the second without
// colons or leading zeros. Otherwise the detection line with the passage time
// as "HH:MM:SS.hh". A handicap larger than the time gives the negative form.
std::string PassageLines(const CWorkRefs& list, const std::string& detectorId,
                         const CChrono& handicap, bool logica);

// Writes `content` as the file `path`; false with the reason in `error`.
bool WriteFile(const std::string& path, const std::string& content, std::string* error = nullptr);

}  // namespace LineWriters

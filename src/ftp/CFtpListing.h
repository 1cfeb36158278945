#pragma once

#include "ftp/CFtpClient.h"

#include <string>
#include <string_view>
#include <vector>

// Appends the plain files of a directory listing to `files`, in its order.
// `machine`: MLSD lines ("fact=value;...; name"); otherwise LIST lines in the
// Unix form ("-rw-r--r-- 1 owner group SIZE MONTH DAY TIME|YEAR NAME") or the
// DOS form ("MM-DD-YY HH:MMAM SIZE|<DIR> NAME"); a Unix link is listed under
// its own name ("NAME -> TARGET"). Folders and lines in no known form are left
// out.
void ParseFtpListing(std::string_view text, bool machine, std::vector<CFtpFileDesc>& files);

// Whether `name` matches the mask `mask` ('*' any run, '?' one character),
// letters compared without case as the servers of the boxes do.
bool MatchesFtpMask(std::string_view name, std::string_view mask);

#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

// The whole content of the regular file at `path`. A file that does not exist
// reads as an empty text, with ENOENT in `error`, so that callers about to
// create it need no special case; one that exists but cannot be opened or
// read, that is no regular file (a FIFO put there would hold the reader), or
// that holds more than `maxBytes` gives nothing, with errno's value in `error`
// (EFBIG for the size).
std::optional<std::string> ReadFileBytes(const std::string& path, int& error,
                                         size_t maxBytes = std::numeric_limits<size_t>::max());

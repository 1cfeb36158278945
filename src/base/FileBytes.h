#pragma once

#include <optional>
#include <string>

// The whole content of the file at `path`. A file that does not exist reads
// as an empty text, so that callers about to create it need no special case;
// one that exists but cannot be opened or read gives nothing, with errno's
// value in `error`.
std::optional<std::string> ReadFileBytes(const std::string& path, int& error);

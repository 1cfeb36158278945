#pragma once

#include "statuspage/CStatusSnapshot.h"

#include <string>
#include <string_view>

// The status page's /status.json document. Texts come from boxes, chip tables
// and the race software: every one is escaped so that the document is always
// valid JSON in UTF-8, whatever bytes they hold.
std::string StatusJson(const CStatusSnapshot& snapshot);

// `text` as a JSON string literal, quotes included: '"' and '\' escaped,
// control characters as \uXXXX, valid UTF-8 kept, every byte of an invalid
// UTF-8 sequence replaced by U+FFFD.
std::string JsonString(std::string_view text);

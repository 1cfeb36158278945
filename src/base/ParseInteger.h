#pragma once

#include <string_view>

// A whole decimal integer: blanks around it allowed, an optional sign, digits
// and nothing else, within [minimum, maximum].
bool ParseIntegerInRange(std::string_view text, int minimum, int maximum, int& value);

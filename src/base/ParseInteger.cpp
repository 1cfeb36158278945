#include "base/ParseInteger.h"

#include "base/Text.h"

#include <climits>

bool ParseIntegerInRange(std::string_view typed, int minimum, int maximum, int& value) {
    std::string_view text = Trim(typed, kWhitespace);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    // Accumulated as a long long and cut off early, so that no run of digits
    // can overflow into a value that passes the range check.
    long long number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
        if (number > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) number = -number;
    if (number < minimum || number > maximum) return false;
    value = static_cast<int>(number);
    return true;
}

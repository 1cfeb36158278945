#include "base/ParseInteger.h"

#include <cctype>
#include <climits>

bool ParseIntegerInRange(std::string_view text, int minimum, int maximum, int& value) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    bool negative = false;
    if (first < last && (text[first] == '-' || text[first] == '+')) negative = text[first++] == '-';
    if (first == last) return false;
    // Accumulated as a long long and cut off early, so that no run of digits
    // can overflow into a value that passes the range check.
    long long number = 0;
    for (size_t i = first; i < last; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
        if (number > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) number = -number;
    if (number < minimum || number > maximum) return false;
    value = static_cast<int>(number);
    return true;
}

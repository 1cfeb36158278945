/*
 * Holds the advanced dialog's three timing values, taken from the settings at construction. It
 * checks the typed texts against each field's range and writes the kept values back to the
 * settings. Accept parses every field into a scratch array and replaces the held values only when
 * all of them pass.
 */
#include "application/CConfigAdvancedForm.h"

#include "base/CSettings.h"
#include "base/Text.h"

#include <cctype>
#include <climits>

CConfigAdvancedForm::CConfigAdvancedForm(const CSettings& settings)
    : m_values{settings.GMacshaIgnoreInputMsDelta.load(),
               settings.GMacshaIgnoreOutputMsDelta.load(), settings.GMacshaReadMsDelta.load()} {}

std::array<int, CConfigAdvancedForm::kFieldCount> CConfigAdvancedForm::FactoryValues() {
    std::array<int, kFieldCount> values{};
    for (int field = 0; field < kFieldCount; ++field) values[field] = kRanges[field].factory;
    return values;
}

bool CConfigAdvancedForm::Accept(const std::array<std::string, kFieldCount>& texts,
                                 std::string& message, EField& failed) {
    std::array<int, kFieldCount> values{};
    // Stops at the first bad field in field order, so message and failed describe that field
    // alone.
    for (int field = 0; field < kFieldCount; ++field) {
        const CRange& range = kRanges[field];
        if (!ParseIntegerInRange(texts[field], range.minimum, range.maximum, values[field])) {
            message = RangeMessage(range.minimum, range.maximum);
            failed = static_cast<EField>(field);
            return false;
        }
    }
    m_values = values;
    return true;
}

std::string CConfigAdvancedForm::RangeMessage(int minimum, int maximum) {
    return "Please enter an integer between " + std::to_string(minimum) + " and " +
           std::to_string(maximum) + ".";
}

void CConfigAdvancedForm::Apply(CSettings& settings) const {
    settings.GMacshaIgnoreInputMsDelta = m_values[InputMsDelta];
    settings.GMacshaIgnoreOutputMsDelta = m_values[OutputMsDelta];
    settings.GMacshaReadMsDelta = m_values[ReadMsDelta];
}

bool ParseIntegerInRange(const std::string& typed, int minimum, int maximum, int& value) {
    std::string_view text = Trim(typed, kWhitespace);
    bool negative = false;
    // One leading sign is allowed; a lone "-" or "+" leaves an empty text and fails.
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
        // One above INT_MAX is still let through so that "-2147483648" reaches the range check;
        // any larger run of digits is refused at once.
        if (number > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) number = -number;
    // For example, with a range of 50 to 5000, " 75 " gives 75, while "20" and "+9999" fail and
    // leave value untouched.
    if (number < minimum || number > maximum) return false;
    value = static_cast<int>(number);
    return true;
}

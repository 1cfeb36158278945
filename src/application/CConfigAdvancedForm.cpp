#include "application/CConfigAdvancedForm.h"

#include "base/CSettings.h"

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

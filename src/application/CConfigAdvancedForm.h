#pragma once

#include "base/ParseInteger.h"
#include "base/SettingsTable.h"

#include <array>
#include <string>

struct CSettings;

// The advanced configuration dialog's three timing values: their ranges, their
// factory values and the check of what the operator typed. The values wait
// here until the configuration dialog's OK, so that its Cancel drops them too.
class CConfigAdvancedForm final {
public:
    enum EField { InputMsDelta, OutputMsDelta, ReadMsDelta, kFieldCount };

    struct CRange {
        int minimum;
        int maximum;
        int factory;
    };
    // The settings table's range and default of each field.
    static constexpr std::array<CRange, kFieldCount> kRanges{{
        {Ini::General::GMacshaIgnoreInputMsDelta.key.minimum,
         Ini::General::GMacshaIgnoreInputMsDelta.key.maximum,
         Ini::General::GMacshaIgnoreInputMsDelta.key.intDefault},
        {Ini::General::GMacshaIgnoreOutputMsDelta.key.minimum,
         Ini::General::GMacshaIgnoreOutputMsDelta.key.maximum,
         Ini::General::GMacshaIgnoreOutputMsDelta.key.intDefault},
        {Ini::General::GMacshaReadMsDelta.key.minimum, Ini::General::GMacshaReadMsDelta.key.maximum,
         Ini::General::GMacshaReadMsDelta.key.intDefault},
    }};

    // Starts from the values in force.
    explicit CConfigAdvancedForm(const CSettings& settings);

    int Value(EField field) const { return m_values.at(field); }

    // "Restore factory settings": the values the dialog then shows.
    static std::array<int, kFieldCount> FactoryValues();

    // The dialog's OK: every text must be a whole decimal integer within its
    // field's range. On failure nothing is kept, `message` is the range
    // message and `failed` the field to correct.
    bool Accept(const std::array<std::string, kFieldCount>& texts, std::string& message,
                EField& failed);

    // "Please enter an integer between 50 and 5000."
    static std::string RangeMessage(int minimum, int maximum);

    // Copies the values into the settings (the configuration dialog's OK).
    void Apply(CSettings& settings) const;

private:
    std::array<int, kFieldCount> m_values{};
};

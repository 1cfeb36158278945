/*
 * Maps each table entry, plus the index that picks one of its keys, to a section and key name
 * (Place), then hands the read or write to CProfile under that place. The typed Read and Write
 * overloads are thin shells over ReadNumber, WriteNumber, ReadOr and WriteStored. Find works the
 * other way: from a section and key name seen in the file back to the entry and index, after
 * trimming blanks and ignoring ASCII case. Refusal checks text the operator typed against the
 * entry's type, range or accepts function, before WriteStored stores it unchanged.
 */
#include "base/CSettingsRegistry.h"

#include "base/CChrono.h"
#include "base/CProfile.h"
#include "base/ParseInteger.h"

#include <algorithm>

namespace {

bool SameName(std::string_view a, std::string_view b) {
    // Only ASCII letters fold, so other bytes must match exactly; names of unequal size fail
    // before any character is compared.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

bool StartsWithName(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

// The file ignores blanks around names; so does a look-up.
std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // For example, "  Port \t" has its first non-blank at 2 and its last at 5, so substr(2, 4)
    // gives "Port"; an all-blank text returns empty.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsWindowSection(std::string_view section) {
    // A window's section matches only the names in Ini::Window::kSections, ignoring case.
    return std::any_of(Ini::Window::kSections.begin(), Ini::Window::kSections.end(),
                       [&](std::string_view known) { return SameName(section, known); });
}

// The slot number as the program writes it: no sign, blank or leading zero,
// which would name another key of the file.
bool IsSlot(const CSettingKey& key, std::string_view text) {
    int number = 0;
    // "0" alone passes, but "07" is refused, because the program writes that slot as "7" and "07"
    // would be a different key of the file.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Digits only, so no sign reaches the parse; with first 0 and last 3, "4" is refused by the
    // range.
    return ParseIntegerInRange(text, key.first, key.last, number);
}

// "[%d,%d,%d,%d]" written out, nothing else.
bool IsRect(std::string_view text) {
    text = Trimmed(text);
    // The text must be bracketed after trimming; for example, "[1,2,3,4]" leaves the inner
    // "1,2,3,4".
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
    text = text.substr(1, text.size() - 2);
    for (int i = 0; i < 4; ++i) {
        // The first three parts end at a comma and the fourth runs to the end, so whatever follows
        // the third comma must parse as one integer.
        const size_t comma = i < 3 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) return false;
        int value = 0;
        if (!ParseIntegerInRange(text.substr(0, comma), INT_MIN, INT_MAX, value)) return false;
        // On the fourth part the comma equals the size, and min keeps the removal inside the view.
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return true;
}

}  // namespace

bool Ini::Detail::IsStoredHundredths(std::string_view text) {
    // A default CChrono is built for each check.
    return CChrono().ParseHundredths(text);
}

CSettingsRegistry::CPlace CSettingsRegistry::Place(const CSettingKey& key, std::string_view index) {
    // Number and Word append the index to the name, so a name X with index "2" gives key X2 in the
    // entry's section; Window uses the index as the section and keeps the name; None ignores the
    // index.
    switch (key.index) {
        case ESettingIndex::None:
            break;
        case ESettingIndex::Number:
        case ESettingIndex::Word:
            return {std::string(key.section), std::string(key.name) + std::string(index)};
        case ESettingIndex::Window:
            return {std::string(index), std::string(key.name)};
    }
    return {std::string(key.section), std::string(key.name)};
}

int CSettingsRegistry::Read(const CIntSetting& setting, std::string_view index) {
    return ReadNumber(setting.key, index);
}

bool CSettingsRegistry::Read(const CBoolSetting& setting, std::string_view index) {
    // Any non-zero number reads true, including a hand-written "2".
    return ReadNumber(setting.key, index) != 0;
}

std::string CSettingsRegistry::Read(const CTextSetting& setting, std::string_view index) {
    return ReadOr(setting, setting.key.textDefault, index);
}

CRect CSettingsRegistry::Read(const CRectSetting& setting, std::string_view index) {
    const CPlace place = Place(setting.key, index);
    return CProfile::ReadRect(place.section, place.name);
}

std::string CSettingsRegistry::ReadOr(const CTextSetting& setting, std::string_view def,
                                      std::string_view index) {
    const CPlace place = Place(setting.key, index);
    return CProfile::ReadText(place.section, place.name, def);
}

bool CSettingsRegistry::Write(const CIntSetting& setting, int value, std::string_view index) {
    return WriteNumber(setting.key, value, index);
}

bool CSettingsRegistry::Write(const CBoolSetting& setting, bool value, std::string_view index) {
    // Unlike WriteNumber, this goes through CProfile::WriteBool, so a flag written here does not
    // keep a hand-written 2.
    const CPlace place = Place(setting.key, index);
    return CProfile::WriteBool(place.section, place.name, value);
}

bool CSettingsRegistry::Write(const CTextSetting& setting, std::string_view value,
                              std::string_view index) {
    return WriteStored(setting.key, value, index);
}

bool CSettingsRegistry::Write(const CRectSetting& setting, const CRect& value,
                              std::string_view index) {
    const CPlace place = Place(setting.key, index);
    return CProfile::WriteRect(place.section, place.name, value);
}

int CSettingsRegistry::ReadNumber(const CSettingKey& key, std::string_view index) {
    const CPlace place = Place(key, index);
    // A missing key gives the entry's intDefault.
    return CProfile::ReadInt(place.section, place.name, key.intDefault);
}

bool CSettingsRegistry::WriteNumber(const CSettingKey& key, int value, std::string_view index) {
    const CPlace place = Place(key, index);
    return CProfile::WriteInt(place.section, place.name, value);
}

std::optional<std::string> CSettingsRegistry::ReadStored(const CSettingKey& key,
                                                         std::string_view index) {
    const CPlace place = Place(key, index);
    // Unlike ReadOr, no default replaces an absent key.
    return CProfile::ReadStored(place.section, place.name);
}

bool CSettingsRegistry::WriteStored(const CSettingKey& key, std::string_view text,
                                    std::string_view index) {
    const CPlace place = Place(key, index);
    return CProfile::WriteText(place.section, place.name, text);
}

std::string CSettingsRegistry::DefaultText(const CSettingKey& key) {
    // Int and Bool render intDefault in decimal, Rect the all-zero rectangle, Text its
    // textDefault.
    switch (key.type) {
        case ESettingType::Int:
        case ESettingType::Bool:
            return std::to_string(key.intDefault);
        case ESettingType::Text:
            break;
        case ESettingType::Rect:
            return "[0,0,0,0]";
    }
    return std::string(key.textDefault);
}

CSettingsRegistry::CFound CSettingsRegistry::Find(std::string_view section, std::string_view name) {
    section = Trimmed(section);
    name = Trimmed(name);
    // Entries are tried in table order and the first match wins, so the order decides when two
    // entries could claim one name.
    for (const CSettingKey* key : Entries()) {
        switch (key->index) {
            case ESettingIndex::None:
                if (SameName(section, key->section) && SameName(name, key->name)) return {key, ""};
                break;
            case ESettingIndex::Number:
                // The rest of the name after the entry's name must be a slot as IsSlot accepts it,
                // and that rest becomes the index; with a name X, "X3" gives index "3".
                if (SameName(section, key->section) && StartsWithName(name, key->name) &&
                    IsSlot(*key, name.substr(key->name.size())))
                    return {key, std::string(name.substr(key->name.size()))};
                break;
            case ESettingIndex::Word:
                // Any non-empty remainder is the index, kept in the file's spelling.
                if (SameName(section, key->section) && StartsWithName(name, key->name) &&
                    name.size() > key->name.size())
                    return {key, std::string(name.substr(key->name.size()))};
                break;
            case ESettingIndex::Window:
                // The index is the trimmed section as the caller spelled it, not as kSections
                // spells it.
                if (IsWindowSection(section) && SameName(name, key->name))
                    return {key, std::string(section)};
                break;
        }
    }
    // No match gives a null key and an empty index.
    return {};
}

bool CSettingsRegistry::KnowsSection(std::string_view section) {
    section = Trimmed(section);
    // Window sections are checked first; otherwise the section must belong to some entry that is
    // not a Window entry.
    if (IsWindowSection(section)) return true;
    return std::any_of(Entries().begin(), Entries().end(), [&](const CSettingKey* key) {
        return key->index != ESettingIndex::Window && SameName(section, key->section);
    });
}

std::optional<std::string_view> CSettingsRegistry::Refusal(const CSettingKey& key,
                                                           std::string_view text) {
    bool accepted = true;
    int value = 0;
    switch (key.type) {
        case ESettingType::Int:
        case ESettingType::Bool:
            // With minimum 0 and maximum 10, "11" is refused.
            accepted = ParseIntegerInRange(text, key.minimum, key.maximum, value);
            break;
        case ESettingType::Text:
            // A null accepts function lets any text through.
            accepted = key.accepts == nullptr || key.accepts(text);
            break;
        case ESettingType::Rect:
            accepted = IsRect(text);
            break;
    }
    if (accepted) return std::nullopt;
    // The entry's refusal words, which may be an empty view.
    return key.refusal;
}

#pragma once

#include "base/CRect.h"
#include "base/SettingsTable.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Reads and writes the settings of the table (SettingsTable.h) in the
// configuration file, which CProfile stores. A missing key reads as its
// entry's default, parsed as CProfile parses it. A write stores the value as
// it is: ranges bind what the operator types (Refusal()), not what the
// program writes.
//
// `index` picks one key of an indexed entry: the slot number ("0" to "3"),
// the word after the name (a detector), or the window's section; it is empty
// for a plain entry.
class CSettingsRegistry final {
public:
    CSettingsRegistry() = delete;

    static std::span<const CSettingKey* const> Entries() { return Ini::kAll; }

    static int Read(const CIntSetting& setting, std::string_view index = {});
    static bool Read(const CBoolSetting& setting, std::string_view index = {});
    static std::string Read(const CTextSetting& setting, std::string_view index = {});
    static CRect Read(const CRectSetting& setting, std::string_view index = {});
    // A text whose default is known only once the program runs (a folder).
    static std::string ReadOr(const CTextSetting& setting, std::string_view def,
                              std::string_view index = {});

    static bool Write(const CIntSetting& setting, int value, std::string_view index = {});
    static bool Write(const CBoolSetting& setting, bool value, std::string_view index = {});
    static bool Write(const CTextSetting& setting, std::string_view value,
                      std::string_view index = {});
    static bool Write(const CRectSetting& setting, const CRect& value, std::string_view index = {});

    // An Int or Bool entry as the number stored: a flag written by hand as "2"
    // reads 2, so that writing back what was read keeps it.
    static int ReadNumber(const CSettingKey& key, std::string_view index = {});
    static bool WriteNumber(const CSettingKey& key, int value, std::string_view index = {});

    // The stored text; nothing when the key is absent.
    static std::optional<std::string> ReadStored(const CSettingKey& key,
                                                 std::string_view index = {});
    // Stores `text` as it is; check it with Refusal() first.
    static bool WriteStored(const CSettingKey& key, std::string_view text,
                            std::string_view index = {});
    // The default as the file would hold it ("1", "8283", "00:00:00.00").
    static std::string DefaultText(const CSettingKey& key);

    // The entry that stands for `name` in `section` (without regard to ASCII
    // case, as the file compares them), with the index that picks it.
    struct CFound {
        const CSettingKey* key = nullptr;
        std::string index;
    };
    static CFound Find(std::string_view section, std::string_view name);
    static bool KnowsSection(std::string_view section);

    // Nothing when `text` is a value of `key` (blanks around a number
    // allowed); otherwise the entry's words for the refusal.
    static std::optional<std::string_view> Refusal(const CSettingKey& key, std::string_view text);

    // The section and key name that `index` picks.
    struct CPlace {
        std::string section;
        std::string name;
    };
    static CPlace Place(const CSettingKey& key, std::string_view index = {});
};

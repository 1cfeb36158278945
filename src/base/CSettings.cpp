#include "base/CSettings.h"

#include "base/CSettingsRegistry.h"

#include <type_traits>

namespace {

enum class EGroup { Startup, Window };

// What happens to a key besides being read at its group's load.
enum EUse : unsigned {
    kReadOnly = 0,
    // Written back as read, so that the file lists it even when it did not.
    kWriteBack = 1,
    // Written by the configuration dialog's OK.
    kSaved = 2,
};

struct CKey {
    EGroup group;
    const CSettingKey* key;
    CSettings::CField field;
    unsigned use;
};

namespace G = Ini::General;

// Every key in the order a first start writes them, which is the order the
// configuration file lists them in.
const CKey kKeys[] = {
    {EGroup::Startup, &G::GMacshaIgnoreInputMsDelta.key, &CSettings::GMacshaIgnoreInputMsDelta,
     kWriteBack | kSaved},
    {EGroup::Startup, &G::GMacshaIgnoreOutputMsDelta.key, &CSettings::GMacshaIgnoreOutputMsDelta,
     kWriteBack | kSaved},
    {EGroup::Startup, &G::GMacshaReadMsDelta.key, &CSettings::GMacshaReadMsDelta,
     kWriteBack | kSaved},
    // Listed only when the operator adds it by hand.
    {EGroup::Startup, &G::GMacshaConnectionTimeout.key, &CSettings::GMacshaConnectionTimeout,
     kReadOnly},
    {EGroup::Startup, &G::GMacshaEmptyDetectionsActions.key,
     &CSettings::GMacshaEmptyDetectionsActions, kWriteBack},
    {EGroup::Startup, &G::GMacshaExportFile.key, &CSettings::GMacshaExportFile,
     kWriteBack | kSaved},
    {EGroup::Startup, &G::Port.key, &CSettings::Port, kWriteBack | kSaved},
    {EGroup::Startup, &G::Host.key, &CSettings::Host, kWriteBack | kSaved},
    {EGroup::Startup, &G::ReconnectSeconds.key, &CSettings::ReconnectSeconds, kWriteBack | kSaved},
    {EGroup::Startup, &G::GMacshaSendNumbers.key, &CSettings::GMacshaSendNumbers, kWriteBack},
    {EGroup::Startup, &G::GMacshaIgnoreUnknownTags.key, &CSettings::GMacshaIgnoreUnknownTags,
     kWriteBack | kSaved},
    {EGroup::Startup, &G::SleepMilliAfterLeadingStart.key, &CSettings::SleepMilliAfterLeadingStart,
     kWriteBack},
    {EGroup::Startup, &G::SleepMilliAfterLeadingStop.key, &CSettings::SleepMilliAfterLeadingStop,
     kWriteBack},
    {EGroup::Startup, &G::SleepMilliAfterSetTime.key, &CSettings::SleepMilliAfterSetTime,
     kWriteBack},
    {EGroup::Startup, &G::GBoxReconnectSeconds.key, &CSettings::GBoxReconnectSeconds,
     kWriteBack | kSaved},
    {EGroup::Startup, &G::GDaysToAdd.key, &CSettings::GDaysToAdd, kWriteBack | kSaved},
    {EGroup::Startup, &G::GDurableIncoming.key, &CSettings::GDurableIncoming, kWriteBack},
    {EGroup::Startup, &G::GClockCheckMinutes.key, &CSettings::GClockCheckMinutes, kWriteBack},
    {EGroup::Startup, &G::GClockWarnMs.key, &CSettings::GClockWarnMs, kWriteBack},
    // Listed once the configuration dialog saved them.
    {EGroup::Startup, &G::GMacshaBeepDetections.key, &CSettings::GMacshaBeepDetections, kSaved},
    {EGroup::Startup, &G::GMacshaBeepWhenQuit.key, &CSettings::GMacshaBeepWhenQuit, kSaved},

    {EGroup::Window, &G::BAbsClock.key, &CSettings::BAbsClock, kWriteBack},
    {EGroup::Window, &G::LogWinLevel.key, &CSettings::LogWinLevel, kWriteBack},
    {EGroup::Window, &G::LogFileLevel.key, &CSettings::LogFileLevel, kWriteBack},
    {EGroup::Window, &G::BLogDetections.key, &CSettings::BLogDetections, kWriteBack | kSaved},
    {EGroup::Window, &G::BScrollDetections.key, &CSettings::BScrollDetections, kWriteBack},
};

// Sets the field of `key` in `settings` to the table's default.
void SetDefault(const CKey& key, CSettings& settings) {
    std::visit(
        [&](auto field) {
            using T = std::remove_reference_t<decltype(settings.*field)>;
            if constexpr (std::is_same_v<T, std::string>)
                settings.*field = std::string(key.key->textDefault);
            else if constexpr (std::is_same_v<T, std::atomic<bool>>)
                settings.*field = key.key->intDefault != 0;
            else
                settings.*field = key.key->intDefault;
        },
        key.field);
}

// Reads `key` into `settings`, and writes it back as it was read when the key
// asks for it. `defaultText` stands for a missing text.
void Load(const CKey& key, CSettings& settings, std::string_view defaultText) {
    const bool writeBack = (key.use & kWriteBack) != 0;
    std::visit(
        [&](auto field) {
            using T = std::remove_reference_t<decltype(settings.*field)>;
            if constexpr (std::is_same_v<T, std::string>) {
                settings.*field = CSettingsRegistry::ReadOr({*key.key}, defaultText);
                if (writeBack) CSettingsRegistry::WriteStored(*key.key, settings.*field);
            } else {
                // A flag is written back as the number it was read as, so
                // that a hand-written "2" stays as the operator left it.
                const int value = CSettingsRegistry::ReadNumber(*key.key);
                if constexpr (std::is_same_v<T, std::atomic<bool>>)
                    settings.*field = value != 0;
                else
                    settings.*field = value;
                if (writeBack) CSettingsRegistry::WriteNumber(*key.key, value);
            }
        },
        key.field);
}

bool Write(const CKey& key, const CSettings& settings) {
    return std::visit(
        [&](auto field) {
            using T = std::remove_reference_t<decltype(settings.*field)>;
            if constexpr (std::is_same_v<T, const std::string>)
                return CSettingsRegistry::WriteStored(*key.key, settings.*field);
            else if constexpr (std::is_same_v<T, const std::atomic<bool>>)
                return CSettingsRegistry::Write(CBoolSetting{*key.key}, settings.*field);
            else
                return CSettingsRegistry::WriteNumber(*key.key, settings.*field);
        },
        key.field);
}

void LoadGroup(EGroup group, CSettings& settings, std::string_view exportFile) {
    for (const CKey& key : kKeys)
        if (key.group == group)
            Load(key, settings,
                 key.key == &G::GMacshaExportFile.key ? exportFile : key.key->textDefault);
}

}  // namespace

CSettings::CSettings() {
    for (const CKey& key : kKeys) SetDefault(key, *this);
}

void CSettings::LoadStartupSettings(const std::string& defaultExportFile) {
    LoadGroup(EGroup::Startup, *this, defaultExportFile);
}

void CSettings::LoadWindowSettings() { LoadGroup(EGroup::Window, *this, ""); }

void CSettings::SaveConfigurationSettings() const {
    for (const CKey& key : kKeys)
        if (key.use & kSaved) Write(key, *this);
}

bool CSettings::Save(CField field) const {
    for (const CKey& key : kKeys)
        if (key.field == field) return Write(key, *this);
    return false;
}

#include "base/CSettings.h"

#include "base/CProfile.h"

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
    const char* section;
    const char* name;
    CSettings::CField field;
    unsigned use;
};

constexpr const char* kSettings = "Settings";
constexpr const char* kDirect = "DirectConnection";

// Every key in the order a first start writes them, which is the order the
// configuration file lists them in.
const CKey kKeys[] = {
    {EGroup::Startup, kSettings, "GMacshaIgnoreInputMsDelta", &CSettings::GMacshaIgnoreInputMsDelta,
     kWriteBack | kSaved},
    {EGroup::Startup, kSettings, "GMacshaIgnoreOutputMsDelta",
     &CSettings::GMacshaIgnoreOutputMsDelta, kWriteBack | kSaved},
    {EGroup::Startup, kSettings, "GMacshaReadMsDelta", &CSettings::GMacshaReadMsDelta,
     kWriteBack | kSaved},
    // Listed only when the operator adds it by hand.
    {EGroup::Startup, kSettings, "GMacshaConnectionTimeout", &CSettings::GMacshaConnectionTimeout,
     kReadOnly},
    {EGroup::Startup, kSettings, "GMacshaEmptyDetectionsActions",
     &CSettings::GMacshaEmptyDetectionsActions, kWriteBack},
    {EGroup::Startup, kSettings, "GMacshaExportFile", &CSettings::GMacshaExportFile,
     kWriteBack | kSaved},
    {EGroup::Startup, kDirect, "Port", &CSettings::Port, kWriteBack | kSaved},
    {EGroup::Startup, kDirect, "Host", &CSettings::Host, kWriteBack | kSaved},
    {EGroup::Startup, kDirect, "ReconnectSeconds", &CSettings::ReconnectSeconds,
     kWriteBack | kSaved},
    {EGroup::Startup, kSettings, "GMacshaSendNumbers", &CSettings::GMacshaSendNumbers, kWriteBack},
    {EGroup::Startup, kSettings, "GMacshaIgnoreUnknownTags", &CSettings::GMacshaIgnoreUnknownTags,
     kWriteBack | kSaved},
    {EGroup::Startup, kSettings, "SleepMilliAfterLeadingStart",
     &CSettings::SleepMilliAfterLeadingStart, kWriteBack},
    {EGroup::Startup, kSettings, "SleepMilliAfterLeadingStop",
     &CSettings::SleepMilliAfterLeadingStop, kWriteBack},
    {EGroup::Startup, kSettings, "SleepMilliAfterSetTime", &CSettings::SleepMilliAfterSetTime,
     kWriteBack},
    {EGroup::Startup, kSettings, "GBoxReconnectSeconds", &CSettings::GBoxReconnectSeconds,
     kWriteBack | kSaved},
    {EGroup::Startup, kSettings, "GDaysToAdd", &CSettings::GDaysToAdd, kWriteBack | kSaved},
    {EGroup::Startup, kSettings, "GDurableIncoming", &CSettings::GDurableIncoming, kWriteBack},
    {EGroup::Startup, kSettings, "GClockCheckMinutes", &CSettings::GClockCheckMinutes, kWriteBack},
    {EGroup::Startup, kSettings, "GClockWarnMs", &CSettings::GClockWarnMs, kWriteBack},
    // Listed once the configuration dialog saved them.
    {EGroup::Startup, kSettings, "GMacshaBeepDetections", &CSettings::GMacshaBeepDetections,
     kSaved},
    {EGroup::Startup, kSettings, "GMacshaBeepWhenQuit", &CSettings::GMacshaBeepWhenQuit, kSaved},

    {EGroup::Window, kSettings, "BAbsClock", &CSettings::BAbsClock, kWriteBack},
    {EGroup::Window, kSettings, "LogWinLevel", &CSettings::LogWinLevel, kWriteBack},
    {EGroup::Window, kSettings, "LogFileLevel", &CSettings::LogFileLevel, kWriteBack},
    {EGroup::Window, kSettings, "BLogDetections", &CSettings::BLogDetections, kWriteBack | kSaved},
    {EGroup::Window, kSettings, "BScrollDetections", &CSettings::BScrollDetections, kWriteBack},
};

template <typename T>
using Field = T CSettings::*;

// Reads `key` into `settings`, the value of `defaults` standing in for a
// missing one, and writes it back as it was read when the key asks for it.
void Load(const CKey& key, CSettings& settings, const CSettings& defaults) {
    const bool writeBack = (key.use & kWriteBack) != 0;
    std::visit(
        [&](auto field) {
            using T = std::remove_reference_t<decltype(settings.*field)>;
            if constexpr (std::is_same_v<T, std::string>) {
                settings.*field = CProfile::ReadText(key.section, key.name, defaults.*field);
                if (writeBack) CProfile::WriteText(key.section, key.name, settings.*field);
            } else {
                // A flag is written back as the number it was read as, so
                // that a hand-written "2" stays as the operator left it.
                const int fallback = static_cast<int>(defaults.*field);
                const int value = CProfile::ReadInt(key.section, key.name, fallback);
                if constexpr (std::is_same_v<T, std::atomic<bool>>)
                    settings.*field = value != 0;
                else
                    settings.*field = value;
                if (writeBack) CProfile::WriteInt(key.section, key.name, value);
            }
        },
        key.field);
}

bool Write(const CKey& key, const CSettings& settings) {
    return std::visit(
        [&](auto field) {
            using T = std::remove_reference_t<decltype(settings.*field)>;
            if constexpr (std::is_same_v<T, const std::string>)
                return CProfile::WriteText(key.section, key.name, settings.*field);
            else if constexpr (std::is_same_v<T, const std::atomic<bool>>)
                return CProfile::WriteBool(key.section, key.name, settings.*field);
            else
                return CProfile::WriteInt(key.section, key.name, settings.*field);
        },
        key.field);
}

void LoadGroup(EGroup group, CSettings& settings, const CSettings& defaults) {
    for (const CKey& key : kKeys)
        if (key.group == group) Load(key, settings, defaults);
}

}  // namespace

void CSettings::LoadStartupSettings(const std::string& defaultExportFile) {
    CSettings defaults;
    defaults.GMacshaExportFile = defaultExportFile;
    LoadGroup(EGroup::Startup, *this, defaults);
}

void CSettings::LoadWindowSettings() { LoadGroup(EGroup::Window, *this, CSettings()); }

void CSettings::SaveConfigurationSettings() const {
    for (const CKey& key : kKeys)
        if (key.use & kSaved) Write(key, *this);
}

bool CSettings::Save(CField field) const {
    for (const CKey& key : kKeys)
        if (key.field == field) return Write(key, *this);
    return false;
}

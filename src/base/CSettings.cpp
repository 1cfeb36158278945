#include "base/CSettings.h"

#include "base/CProfile.h"

namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kDirectConnection = "DirectConnection";

int ReadBack(const char* section, const char* key, int fallback) {
    const int value = CProfile::ReadInt(section, key, fallback);
    CProfile::WriteInt(section, key, value);
    return value;
}

}  // namespace

void CSettings::LoadStartupSettings(const std::string& defaultExportFile) {
    GMacshaIgnoreInputMsDelta = CProfile::ReadInt(kSettings, "GMacshaIgnoreInputMsDelta", 50);
    GMacshaIgnoreOutputMsDelta = CProfile::ReadInt(kSettings, "GMacshaIgnoreOutputMsDelta", 300);
    GMacshaReadMsDelta = CProfile::ReadInt(kSettings, "GMacshaReadMsDelta", 1);
    // Read only: the file lists it only when the operator adds it by hand.
    GMacshaConnectionTimeout = CProfile::ReadInt(kSettings, "GMacshaConnectionTimeout", 2);
    GMacshaEmptyDetectionsActions =
        CProfile::ReadText(kSettings, "GMacshaEmptyDetectionsActions", "-");
    GMacshaExportFile = CProfile::ReadText(kSettings, "GMacshaExportFile", defaultExportFile);
    CProfile::WriteInt(kSettings, "GMacshaIgnoreInputMsDelta", GMacshaIgnoreInputMsDelta);
    CProfile::WriteInt(kSettings, "GMacshaIgnoreOutputMsDelta", GMacshaIgnoreOutputMsDelta);
    CProfile::WriteInt(kSettings, "GMacshaReadMsDelta", GMacshaReadMsDelta);
    CProfile::WriteText(kSettings, "GMacshaEmptyDetectionsActions", GMacshaEmptyDetectionsActions);
    CProfile::WriteText(kSettings, "GMacshaExportFile", GMacshaExportFile);

    Port = CProfile::ReadInt(kDirectConnection, "Port", 8283);
    Host = CProfile::ReadText(kDirectConnection, "Host", "localhost");
    ReconnectSeconds = CProfile::ReadInt(kDirectConnection, "ReconnectSeconds", 15);
    CProfile::WriteInt(kDirectConnection, "Port", Port);
    CProfile::WriteText(kDirectConnection, "Host", Host);
    CProfile::WriteInt(kDirectConnection, "ReconnectSeconds", ReconnectSeconds);

    GMacshaSendNumbers = ReadBack(kSettings, "GMacshaSendNumbers", 1) != 0;
    GMacshaIgnoreUnknownTags = ReadBack(kSettings, "GMacshaIgnoreUnknownTags", 0) != 0;
    SleepMilliAfterLeadingStart = ReadBack(kSettings, "SleepMilliAfterLeadingStart", 3000);
    SleepMilliAfterLeadingStop = ReadBack(kSettings, "SleepMilliAfterLeadingStop", 3000);
    SleepMilliAfterSetTime = ReadBack(kSettings, "SleepMilliAfterSetTime", 2000);
    GBoxReconnectSeconds = ReadBack(kSettings, "GBoxReconnectSeconds", 30);
    GDaysToAdd = ReadBack(kSettings, "GDaysToAdd", 0);
    GDurableIncoming = ReadBack(kSettings, "GDurableIncoming", 1) != 0;

    GMacshaBeepDetections = CProfile::ReadBool(kSettings, "GMacshaBeepDetections", true);
    GMacshaBeepWhenQuit = CProfile::ReadBool(kSettings, "GMacshaBeepWhenQuit", true);
}

void CSettings::LoadWindowSettings() {
    BAbsClock = ReadBack(kSettings, "BAbsClock", 0) != 0;
    LogWinLevel = ReadBack(kSettings, "LogWinLevel", 50);
    LogFileLevel = ReadBack(kSettings, "LogFileLevel", 75);
    BLogDetections = ReadBack(kSettings, "BLogDetections", 1) != 0;
    BScrollDetections = ReadBack(kSettings, "BScrollDetections", 1) != 0;
}

void CSettings::SaveConfigurationSettings() const {
    CProfile::WriteInt(kSettings, "GMacshaIgnoreInputMsDelta", GMacshaIgnoreInputMsDelta);
    CProfile::WriteInt(kSettings, "GMacshaIgnoreOutputMsDelta", GMacshaIgnoreOutputMsDelta);
    CProfile::WriteInt(kSettings, "GMacshaReadMsDelta", GMacshaReadMsDelta);
    CProfile::WriteText(kSettings, "GMacshaExportFile", GMacshaExportFile);
    CProfile::WriteBool(kSettings, "BLogDetections", BLogDetections);
    CProfile::WriteInt(kDirectConnection, "Port", Port);
    CProfile::WriteText(kDirectConnection, "Host", Host);
    CProfile::WriteInt(kDirectConnection, "ReconnectSeconds", ReconnectSeconds);
    CProfile::WriteInt(kSettings, "GBoxReconnectSeconds", GBoxReconnectSeconds);
    CProfile::WriteInt(kSettings, "GDaysToAdd", GDaysToAdd);
    CProfile::WriteBool(kSettings, "GMacshaBeepDetections", GMacshaBeepDetections);
    CProfile::WriteBool(kSettings, "GMacshaBeepWhenQuit", GMacshaBeepWhenQuit);
    CProfile::WriteBool(kSettings, "GMacshaIgnoreUnknownTags", GMacshaIgnoreUnknownTags);
}

#pragma once

#include <atomic>
#include <string>
#include <variant>

// The general settings of the acquisition, loaded from the configuration file
// at start-up and saved again by the configuration dialog: the values in force
// of the entries of Ini::General (SettingsTable.h). Integers that
// worker threads read while the operator may change them are atomic; texts
// are read and changed on the window thread only.
struct CSettings {
    // [Settings]
    std::atomic<int> GMacshaIgnoreInputMsDelta{};
    std::atomic<int> GMacshaIgnoreOutputMsDelta{};
    std::atomic<int> GMacshaReadMsDelta{};
    std::atomic<int> GMacshaConnectionTimeout{};
    std::string GMacshaEmptyDetectionsActions;
    std::string GMacshaExportFile;
    std::atomic<bool> GMacshaSendNumbers{};
    std::atomic<bool> GMacshaIgnoreUnknownTags{};
    int SleepMilliAfterLeadingStart = 0;
    int SleepMilliAfterLeadingStop = 0;
    int SleepMilliAfterSetTime = 0;
    std::atomic<int> GBoxReconnectSeconds{};
    std::atomic<int> GDaysToAdd{};
    std::atomic<bool> GMacshaBeepDetections{};
    std::atomic<bool> GMacshaBeepWhenQuit{};
    // The incoming detection file synced to the disk in groups; off for
    // storage too slow for it.
    std::atomic<bool> GDurableIncoming{};
    // Minutes between two measurements of a connected box's clock offset
    // (also measured as it connects); 0: never measured unasked.
    std::atomic<int> GClockCheckMinutes{};
    // A box clock further than this from the computer's is warned of.
    std::atomic<int> GClockWarnMs{};

    // [DirectConnection]
    std::atomic<int> Port{};
    std::string Host;
    std::atomic<int> ReconnectSeconds{};

    // Read by the main window at its initialisation.
    std::atomic<bool> BAbsClock{};
    std::atomic<int> LogWinLevel{};
    int LogFileLevel = 0;
    std::atomic<bool> BLogDetections{};
    std::atomic<bool> BScrollDetections{};

    // Every value at its table default (the export file empty).
    CSettings();

    // A setting as the configuration file stores it.
    using CField = std::variant<std::atomic<int> CSettings::*, std::atomic<bool> CSettings::*,
                                int CSettings::*, std::string CSettings::*>;

    // Reads the start-up keys from the configuration file in their fixed
    // order, writing most back at once so that the file always lists them
    // with their current value. `defaultExportFile` is the documents folder's
    // "Tarvex.kep".
    void LoadStartupSettings(const std::string& defaultExportFile);
    // The main window's own keys, read and written back the same way.
    void LoadWindowSettings();
    // Writes every key that the configuration dialog's OK may have changed.
    // Each write replaces the whole file atomically; a failed write is
    // ignored, as every profile write is.
    void SaveConfigurationSettings() const;
    // Writes the current value of one setting, changed outside the
    // configuration dialog. False when the write failed.
    bool Save(CField field) const;
};

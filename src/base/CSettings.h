#pragma once

#include <atomic>
#include <string>
#include <variant>

// The general settings of the acquisition, loaded from the configuration file
// at start-up and saved again by the configuration dialog. Integers that
// worker threads read while the operator may change them are atomic; texts
// are read and changed on the window thread only.
struct CSettings {
    // [Settings]
    std::atomic<int> GMacshaIgnoreInputMsDelta{50};
    std::atomic<int> GMacshaIgnoreOutputMsDelta{300};
    std::atomic<int> GMacshaReadMsDelta{1};
    std::atomic<int> GMacshaConnectionTimeout{2};
    std::string GMacshaEmptyDetectionsActions = "-";
    std::string GMacshaExportFile;
    std::atomic<bool> GMacshaSendNumbers{true};
    std::atomic<bool> GMacshaIgnoreUnknownTags{false};
    int SleepMilliAfterLeadingStart = 3000;
    int SleepMilliAfterLeadingStop = 3000;
    int SleepMilliAfterSetTime = 2000;
    std::atomic<int> GBoxReconnectSeconds{30};
    std::atomic<int> GDaysToAdd{0};
    std::atomic<bool> GMacshaBeepDetections{true};
    std::atomic<bool> GMacshaBeepWhenQuit{true};
    // The incoming detection file synced to the disk in groups; off for
    // storage too slow for it.
    std::atomic<bool> GDurableIncoming{true};
    // Minutes between two measurements of a connected box's clock offset
    // (also measured as it connects); 0: never measured unasked.
    std::atomic<int> GClockCheckMinutes{10};
    // A box clock further than this from the computer's is warned of.
    std::atomic<int> GClockWarnMs{100};

    // [DirectConnection]
    std::atomic<int> Port{8283};
    std::string Host = "localhost";
    std::atomic<int> ReconnectSeconds{15};

    // Read by the main window at its initialisation.
    std::atomic<bool> BAbsClock{false};
    std::atomic<int> LogWinLevel{50};
    int LogFileLevel = 75;
    std::atomic<bool> BLogDetections{true};
    std::atomic<bool> BScrollDetections{true};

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

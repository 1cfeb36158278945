#pragma once

#include "base/CChrono.h"
#include "base/SettingsTable.h"

#include <string>

// The settings of the detection-lines export (Ini::Export). Read from the configuration
// file each time they are needed: the dialog, the console's "set" and another
// instance's changes are seen at once.
struct CExportSettings {
    static constexpr const char* kSection = Ini::Export::kSection;
    static constexpr const char* kBackgroundSection = Ini::Export::kBackground;
    static constexpr const char* kZeroHandicap = Ini::Export::Handicap.key.textDefault.data();

    std::string delta;
    std::string exportPath;
    std::string genericFilename = "export";
    bool ftpExport = false;
    bool zip = false;
    int displayType = 0;
    std::string ftpServersList;
    bool backgroundExport = false;
    int periodMinutes = 2;

    // `defaultExportFolder` stands for an export folder never stored.
    static CExportSettings Load(const std::string& defaultExportFolder);
    // The program's folder, unless it is a system folder (under /usr, where
    // the package puts the program) or cannot be written: then the documents
    // folder, where the detection file goes too.
    static std::string DefaultExportFolder(const std::string& programFolder,
                                           const std::string& documentsFolder);
    // Every key "Fermer" stores (not the server list, stored as it changes).
    void StoreOnClose() const;

    static bool BackgroundExportOn();
    static int PeriodMinutes();

    // "Handicap-" + detector; zero when absent or unreadable.
    static CChrono Handicap(const std::string& detectorId);
    static bool StoreHandicap(const std::string& detectorId, const CChrono& handicap);
    static bool StoreFtpServersList(const std::string& labels);
};

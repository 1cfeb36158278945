#include "application/CExportSettings.h"

#include "base/CProfile.h"
#include "export/CExportClock.h"

#include <unistd.h>

CExportSettings CExportSettings::Load(const std::string& defaultExportFolder) {
    CExportSettings s;
    s.delta = CProfile::ReadText(kSection, "Delta", "");
    s.exportPath = CProfile::ReadText(kSection, "ExportPath",
                                      defaultExportFolder.empty() ? "." : defaultExportFolder);
    s.genericFilename = CProfile::ReadText(kSection, "GenericFilename", "export");
    s.ftpExport = CProfile::ReadBool(kSection, "BFtpExport", false);
    s.zip = CProfile::ReadBool(kSection, "BZip", false);
    s.displayType = CProfile::ReadInt(kSection, "DisplayDetectionType", 0);
    if (s.displayType < 0 || s.displayType > 2) s.displayType = 0;
    s.ftpServersList = CProfile::ReadText(kSection, "FtpServersList", "");
    s.backgroundExport = BackgroundExportOn();
    s.periodMinutes = PeriodMinutes();
    return s;
}

void CExportSettings::StoreOnClose() const {
    CProfile::WriteText(kSection, "Delta", delta);
    CProfile::WriteText(kSection, "ExportPath", exportPath);
    CProfile::WriteText(kSection, "GenericFilename", genericFilename);
    CProfile::WriteBool(kSection, "BFtpExport", ftpExport);
    CProfile::WriteInt(kSection, "DisplayDetectionType", displayType);
    CProfile::WriteBool(kSection, "BZip", zip);
    CProfile::WriteInt(kBackgroundSection, "ExportPeriodMinutes",
                       periodMinutes < 1 ? CExportClock::kDefaultPeriodMinutes : periodMinutes);
    CProfile::WriteBool(kBackgroundSection, "BExport", backgroundExport);
}

bool CExportSettings::BackgroundExportOn() {
    return CProfile::ReadBool(kBackgroundSection, "BExport", false);
}

int CExportSettings::PeriodMinutes() {
    const int minutes = CProfile::ReadInt(kBackgroundSection, "ExportPeriodMinutes",
                                          CExportClock::kDefaultPeriodMinutes);
    return minutes < 1 ? CExportClock::kDefaultPeriodMinutes : minutes;
}

CChrono CExportSettings::Handicap(const std::string& detectorId) {
    CChrono handicap;
    handicap.ParseHundredths(CProfile::ReadText(kSection, "Handicap-" + detectorId, kZeroHandicap));
    return handicap;
}

bool CExportSettings::StoreHandicap(const std::string& detectorId, const CChrono& handicap) {
    return CProfile::WriteText(kSection, "Handicap-" + detectorId, handicap.FormatHundredths());
}

bool CExportSettings::StoreFtpServersList(const std::string& labels) {
    return CProfile::WriteText(kSection, "FtpServersList", labels);
}

std::string CExportSettings::DefaultExportFolder(const std::string& programFolder,
                                                 const std::string& documentsFolder) {
    const bool system = programFolder == "/usr" || programFolder.starts_with("/usr/");
    if (programFolder.empty() || system || ::access(programFolder.c_str(), W_OK) != 0)
        return documentsFolder;
    return programFolder;
}

/*
 * Maps the export settings onto the Export section of the settings registry. Load reads every
 * field, StoreOnClose writes them back, and the static helpers read or write single keys directly:
 * the background flag, the period, per-detector handicaps and the server list. The display type
 * and the period are kept in range on the way in, and the period again on the way out.
 */
#include "application/CExportSettings.h"

#include "base/CSettingsRegistry.h"
#include "export/CExportClock.h"

#include <unistd.h>

namespace {
using Registry = CSettingsRegistry;
namespace Key = Ini::Export;
// Keeps the registry's default period equal to the clock's, so an unset key and the below-1
// fallback give the same value.
static_assert(Key::ExportPeriodMinutes.key.intDefault == CExportClock::kDefaultPeriodMinutes);
}  // namespace

CExportSettings CExportSettings::Load(const std::string& defaultExportFolder) {
    CExportSettings s;
    s.delta = Registry::Read(Key::Delta);
    s.exportPath =
        Registry::ReadOr(Key::ExportPath, defaultExportFolder.empty() ? "." : defaultExportFolder);
    s.genericFilename = Registry::Read(Key::GenericFilename);
    s.ftpExport = Registry::Read(Key::BFtpExport);
    s.zip = Registry::Read(Key::BZip);
    s.displayType = Registry::Read(Key::DisplayDetectionType);
    // A stored display type outside 0..2 falls back to 0.
    if (s.displayType < 0 || s.displayType > 2) s.displayType = 0;
    s.ftpServersList = Registry::Read(Key::FtpServersList);
    s.backgroundExport = BackgroundExportOn();
    s.periodMinutes = PeriodMinutes();
    return s;
}

void CExportSettings::StoreOnClose() const {
    Registry::Write(Key::Delta, delta);
    Registry::Write(Key::ExportPath, exportPath);
    Registry::Write(Key::GenericFilename, genericFilename);
    Registry::Write(Key::BFtpExport, ftpExport);
    Registry::Write(Key::DisplayDetectionType, displayType);
    Registry::Write(Key::BZip, zip);
    Registry::Write(Key::ExportPeriodMinutes,
                    periodMinutes < 1 ? CExportClock::kDefaultPeriodMinutes : periodMinutes);
    Registry::Write(Key::BExport, backgroundExport);
}

bool CExportSettings::BackgroundExportOn() { return Registry::Read(Key::BExport); }

int CExportSettings::PeriodMinutes() {
    const int minutes = Registry::Read(Key::ExportPeriodMinutes);
    return minutes < 1 ? CExportClock::kDefaultPeriodMinutes : minutes;
}

CChrono CExportSettings::Handicap(const std::string& detectorId) {
    CChrono handicap;
    handicap.ParseHundredths(Registry::Read(Key::Handicap, detectorId));
    return handicap;
}

bool CExportSettings::StoreHandicap(const std::string& detectorId, const CChrono& handicap) {
    // The detector id selects the per-detector handicap key, so each detector's handicap is stored
    // separately.
    return Registry::Write(Key::Handicap, handicap.FormatHundredths(), detectorId);
}

bool CExportSettings::StoreFtpServersList(const std::string& labels) {
    return Registry::Write(Key::FtpServersList, labels);
}

std::string CExportSettings::DefaultExportFolder(const std::string& programFolder,
                                                 const std::string& documentsFolder) {
    // Both "/usr" itself and anything under "/usr/" count as system folders, while "/usr2" does
    // not.
    const bool system = programFolder == "/usr" || programFolder.starts_with("/usr/");
    // An empty, system or unwritable program folder sends exports to the documents folder.
    if (programFolder.empty() || system || ::access(programFolder.c_str(), W_OK) != 0)
        return documentsFolder;
    return programFolder;
}

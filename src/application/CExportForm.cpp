/*
 * Backs the detection-lines export dialog without its widgets. Open loads the stored settings into
 * `fields` and collects the controller's detections into `m_work`. Rebuild, reached through
 * Filter, SetType and handicap changes, turns `m_work` into one row per detector using the parsed
 * gap. The row queries format those rows with the type captured at the last successful rebuild.
 * ExportNow validates the fields and hands `m_work` to the controller, and StoreOnClose writes the
 * fields back. RowTexts, Adjustment and SetHandicap index `m_rows` unchecked, so callers must pass
 * a row below RowCount.
 */
#include "application/CExportForm.h"

#include "application/CExportController.h"
#include "application/CExportSettings.h"
#include "base/CHost.h"
#include "base/Text.h"

#include <cstdlib>
#include <utility>

CExportForm::CExportForm(CExportController& controller) : m_controller(controller) {}

void CExportForm::Open() {
    const CExportSettings settings = CExportSettings::Load(m_controller.DefaultExportFolder());
    fields.gap = settings.delta;
    fields.folder = settings.exportPath;
    fields.genericName = settings.genericFilename;
    // The period is edited as text; StoreOnClose parses it back and falls back when it is not a
    // valid number.
    fields.period = std::to_string(settings.periodMinutes);
    fields.background = settings.backgroundExport;
    fields.zip = settings.zip;
    fields.ftp = settings.ftpExport;
    fields.type = settings.displayType;
    m_servers = settings.ftpServersList;
    m_work = CWorkList::Collect(m_controller.Detections());
    // Clearing here means a reopened form shows no rows until the first successful Filter.
    m_rows.clear();
}

bool CExportForm::Filter() { return Rebuild(); }

bool CExportForm::SetType(int type) {
    // An out-of-range type is refused before anything changes, so the type field and the rows stay
    // as they were.
    if (type < CExportOptions::DetectionTimes || type > CExportOptions::LogicaTimes) return false;
    fields.type = type;
    return Rebuild();
}

bool CExportForm::Rebuild() {
    CChrono gap;
    if (!gap.ParseTypedHundredths(fields.gap)) {
        m_controller.Host().ShowMessage(kInvalidGap, CHost::EIcon::Information);
        return false;
    }
    // CExportSettings::Handicap, which reads a detector's stored handicap from the configuration,
    // is passed in alongside the work list and the gap.
    m_rows = ExportRun::PrepareDetectors(m_work, gap, CExportSettings::Handicap);
    // Recording the type used keeps RowTexts consistent with the rows even if `fields.type`
    // changes later without a successful rebuild.
    m_rowsType = fields.type;
    return true;
}

std::array<std::string, CExportForm::kColumns> CExportForm::RowTexts(int row) const {
    const CStatLineEntry& line = m_rows[row].line;
    const CChrono passage = CChrono::Difference(line.firstTime, line.handicap);
    // Best time column: the detection type shows the raw first time. The passage type shows first
    // time minus handicap in hundredths. Any other type shows that difference in compact form.
    std::string best = m_rowsType == CExportOptions::DetectionTimes
                           ? line.firstTime.FormatHundredths()
                       : m_rowsType == CExportOptions::PassageTimes ? passage.FormatHundredths()
                                                                    : passage.FormatCompact();
    return {line.detectorId,
            std::to_string(line.maxPasses),
            std::to_string(line.count),
            std::move(best),
            line.firstBib,
            line.handicap.FormatHundredths()};
}

int CExportForm::FindRow(const std::string& detectorId) const {
    // Linear scan: the first row with that detector id wins.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].line.detectorId == detectorId) return static_cast<int>(i);
    return -1;
}

int CExportForm::FileCount() const {
    int files = 0;
    // For example, rows with maxPasses 2 and 1 give 3 files.
    for (const CDetectorExport& row : m_rows) files += row.line.maxPasses;
    return files;
}

std::string CExportForm::DataLabel() const {
    const int files = FileCount();
    if (files == 0) return kNoRows;
    static constexpr const char* kTypes[] = {"Heures de détections", "Temps de passages",
                                             "Temps format LOGICA"};
    // The same suffix from Plural follows both nouns, so their number always agrees with `files`.
    const char* plural = Plural(files);
    // Clamped so an out-of-range type field cannot index past kTypes.
    const int type = fields.type >= 0 && fields.type <= 2 ? fields.type : 0;
    return std::to_string(files) + " fichier" + plural + " de détection" + plural + " - " +
           kTypes[type];
}

std::string CExportForm::HandicapText(const std::vector<int>& selected) const {
    // Anything but exactly one in-range selection shows "...", matching HandicapCommandsEnabled.
    if (selected.size() != 1 || selected[0] < 0 || selected[0] >= RowCount()) return "...";
    return m_rows[selected[0]].line.handicap.FormatHundredths();
}

CHandicapAdjustment CExportForm::Adjustment(int row) const {
    CHandicapAdjustment adjustment;
    adjustment.detectionTime = m_rows[row].line.firstTime;
    adjustment.bib = m_rows[row].line.firstBib;
    adjustment.handicap = m_rows[row].line.handicap;
    return adjustment;
}

void CExportForm::SetHandicap(int row, const CChrono& handicap) {
    m_rows[row].line.handicap = handicap;
    CExportSettings::StoreHandicap(m_rows[row].line.detectorId, handicap);
    // If the gap field no longer parses, Rebuild shows its message and the rows keep the handicap
    // set above.
    Rebuild();
}

bool CExportForm::ResetHandicap(int row) {
    if (!m_controller.Host().AskQuestion(kResetQuestion)) return false;
    SetHandicap(row, CChrono());
    return true;
}

std::vector<std::string> CExportForm::ServerLabels() const {
    return ExportRun::SplitLabels(m_servers);
}

std::string CExportForm::ServersText() const {
    if (m_servers.empty()) return kNoServerLabel;
    std::string text;
    for (const std::string& label : ServerLabels()) text += (text.empty() ? "" : ", ") + label;
    return text;
}

std::string CExportForm::FtpToolTip() const {
    return m_servers.empty() ? std::string(kNoFtpSettings) : "Transfer to " + ServersText();
}

void CExportForm::SetServers(const std::vector<std::string>& labels) {
    std::string joined;
    // Labels are joined with a backslash, for example {"A","B"} becomes "A\B", and SplitLabels
    // reads the same stored string back.
    for (const std::string& label : labels) joined += (joined.empty() ? "" : "\\") + label;
    m_servers = joined;
    CExportSettings::StoreFtpServersList(joined);
}

bool CExportForm::ExportNow(std::function<void()> ended) {
    if (m_rows.empty()) return false;
    CHost& host = m_controller.Host();
    CChrono gap;
    // The gap is parsed again because the field may have been edited since the last rebuild.
    if (!gap.ParseTypedHundredths(fields.gap)) {
        host.ShowMessage(kInvalidGap, CHost::EIcon::Information);
        return false;
    }
    CExportOptions options;
    options.gap = gap;
    options.type = fields.type;
    options.genericName = Trim(fields.genericName);
    options.folder = Trim(fields.folder);
    options.zip = fields.zip;
    // Checks run in this order and only the first failure is shown: empty name, name that is not
    // plain, empty folder, then FTP chosen with no server.
    const char* refusal = options.genericName.empty()                        ? kNameMandatory
                          : !ExportRun::IsPlainNamePart(options.genericName) ? kNameNotPlain
                          : options.folder.empty()                           ? kFolderMandatory
                          : fields.ftp && m_servers.empty()                  ? kNoFtpSettings
                                                                             : nullptr;
    if (refusal) {
        host.ShowMessage(refusal, CHost::EIcon::Exclamation);
        return false;
    }
    // The full work list is exported, not the displayed rows; `ended` is handed on to run when the
    // export finishes.
    m_controller.RunExport(m_work, options, fields.ftp, m_servers, std::move(ended));
    return true;
}

void CExportForm::StoreOnClose() const {
    CExportSettings settings;
    settings.delta = fields.gap;
    settings.exportPath = fields.folder;
    settings.genericFilename = fields.genericName;
    settings.ftpExport = fields.ftp;
    settings.displayType = fields.type;
    settings.zip = fields.zip;
    char* end = nullptr;
    const long period = std::strtol(fields.period.c_str(), &end, 10);
    // Kept only when the whole text is a decimal number from 1 to 1000000. For example "15" gives
    // 15, while "15m", "0" or "" give 2. Leading spaces are accepted by strtol.
    const bool number = !fields.period.empty() && *end == '\0' && period >= 1 && period <= 1000000;
    settings.periodMinutes = number ? static_cast<int>(period) : 2;
    settings.backgroundExport = fields.background;
    settings.StoreOnClose();
}

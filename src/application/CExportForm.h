#pragma once

#include "export/CExportRun.h"
#include "export/CHandicapAdjustment.h"
#include "export/CWorkList.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class CExportController;

// The export dialog without its widgets: its fields, its rows and labels, its
// checks and messages, the handicap commands and what "Fermer" stores. The Qt
// dialog and the console's "lines" commands both drive it.
// Window thread only.
class CExportForm final {
public:
    static constexpr const char* kTitle = "Export des lignes de détections";
    static constexpr const char* kInvalidGap =
        "Temps invalide.\nLe format est 'hh:mn:ss' ou 'hh.mm.ss'";
    static constexpr const char* kNameMandatory = "Destination filename mandatory!";
    static constexpr const char* kNameNotPlain =
        "Destination filename must be a plain file name: no '/', '\\', '..' nor control "
        "character!";
    static constexpr const char* kFolderMandatory = "Destination folder mandatory!";
    static constexpr const char* kNoFtpSettings = "No FTP settings defined!";
    static constexpr const char* kResetQuestion =
        "Do you really want to reset detector handicap to 0?";
    static constexpr const char* kNoServerLabel = " <No FTP server>";
    static constexpr const char* kNoRows = "aucune";
    static constexpr int kColumns = 6;
    static constexpr std::array<const char*, kColumns> kColumnTitles{
        "Det.", "MaxPass", "Count", "Best time", "Bib", "Handicap"};
    // In 32nds of the list's width.
    static constexpr std::array<int, kColumns> kColumnWidths{3, 4, 4, 8, 5, 8};

    // What the operator edits, as typed.
    struct CFields {
        std::string gap;
        std::string folder;
        std::string genericName;
        std::string period;
        bool background = false;
        bool zip = false;
        bool ftp = false;
        int type = CExportOptions::DetectionTimes;
    };

    explicit CExportForm(CExportController& controller);

    // Fills the fields from the settings and copies the recorded detections.
    // The list stays empty until Filter().
    void Open();
    CFields fields;

    // "Filtrer": rebuilds the rows with the gap field. False, after the
    // message, when the gap is no valid time (the rows stay as they were).
    bool Filter();
    // A type button: the type, then the rows rebuilt.
    bool SetType(int type);

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    std::array<std::string, kColumns> RowTexts(int row) const;
    // Index of the row of `detectorId`, or -1.
    int FindRow(const std::string& detectorId) const;
    // The sum of the rows' maximum passes.
    int FileCount() const;
    // "aucune", or "3 fichiers de détections - Heures de détections".
    std::string DataLabel() const;

    // The handicap field and the handicap buttons follow the selection: one
    // row selected shows its handicap, otherwise "..." and both disabled.
    static bool HandicapCommandsEnabled(int selectedCount) { return selectedCount == 1; }
    std::string HandicapText(const std::vector<int>& selected) const;

    // "Recalage..." on `row`: the handicap dialog's inputs.
    CHandicapAdjustment Adjustment(int row) const;
    // The handicap dialog's OK: stores the handicap and rebuilds the rows.
    void SetHandicap(int row, const CChrono& handicap);
    // The reset button, after its question; false when the operator said No.
    bool ResetHandicap(int row);

    // The FTP choice: the stored server labels, the text beside the check box
    // and its tooltip.
    std::vector<std::string> ServerLabels() const;
    std::string ServersText() const;
    std::string FtpToolTip() const;
    // The server chooser's OK: the labels, stored at once.
    void SetServers(const std::vector<std::string>& labels);

    // "Exporter maintenant": its checks (each failure shows its message and
    // exports nothing), then the export on the export's worker; its final
    // message shows when it ends, then `ended` runs. False when no export
    // started. Nothing happens while the list is empty (the window disables
    // the button).
    bool ExportNow(std::function<void()> ended = {});

    // "Fermer": stores the fields. The OK command stores nothing.
    void StoreOnClose() const;

private:
    bool Rebuild();

    CExportController& m_controller;
    CWorkList m_work;
    std::vector<CDetectorExport> m_rows;
    int m_rowsType = CExportOptions::DetectionTimes;
    std::string m_servers;
};

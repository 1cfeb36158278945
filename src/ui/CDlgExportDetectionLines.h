#pragma once

// moc cannot parse the C++20 headers the time values use.
#ifndef Q_MOC_RUN
#include "application/CExportForm.h"
#endif

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class CExportController;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

// "Export des lignes de détections": the detectors' lines after the repeat
// filter, the export's settings and "Exporter maintenant". The rules live in
// CExportForm; this dialog shows its fields and rows and forwards the
// operator's commands. "Fermer" (and Escape) stores the fields; the Enter key
// closes without storing.
class CDlgExportDetectionLines final : public QDialog {
    Q_OBJECT
public:
    // The server chooser: opens with `labels` selected; true with the chosen
    // labels in `labels` on OK.
    using CServerChooser = std::function<bool(std::vector<std::string>& labels)>;
    // The folder picker, starting at `current`; an empty text when none was
    // picked.
    using CFolderChooser = std::function<QString(QWidget* parent, const QString& current)>;

    CDlgExportDetectionLines(CExportController& controller, CServerChooser servers,
                             QWidget* parent = nullptr);

    void SetFolderChooser(CFolderChooser chooser) { m_folderChooser = std::move(chooser); }
    const CExportForm& Form() const { return m_form; }

public slots:
    // "Fermer".
    void reject() override;
    // "Filtrer".
    void Filter();
    // "Recalage..." and a double click on a row.
    void AdjustHandicap();
    void ResetHandicap();
    void ExportNow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct CLooseControls;
    void CreateControls();
    void CreateSettingFields(CLooseControls& loose);
    // "Données exportées": one button per type, the stored one checked.
    void CreateTypeChoice(CLooseControls& loose);
    void CreateLineList();
    void CreateButtons(CLooseControls& loose);
    void LayOutControls(const CLooseControls& loose);
    void ConnectControls(const CLooseControls& loose);
    void CollectFields();
    void ShowRows();
    // A type button, a handicap change: rebuilds keeping the selected rows.
    void Refresh();
    void UpdateLabels();
    void ShowFtpChoice();
    void ChooseServers();
    void ChooseFolder();
    std::vector<int> SelectedRows() const;
    void SizeColumns();

    CExportController& m_controller;
    CExportForm m_form;
    CServerChooser m_servers;
    CFolderChooser m_folderChooser;
    QLineEdit* m_gap = nullptr;
    QLineEdit* m_folder = nullptr;
    QLineEdit* m_genericName = nullptr;
    QCheckBox* m_zip = nullptr;
    QCheckBox* m_ftp = nullptr;
    QLabel* m_serversText = nullptr;
    QCheckBox* m_background = nullptr;
    QSpinBox* m_period = nullptr;
    QRadioButton* m_types[3] = {};
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_handicap = nullptr;
    QPushButton* m_adjust = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_export = nullptr;
    QLabel* m_data = nullptr;
};

/*
 * Runs the export dialog over a CExportForm built on the controller. The constructor opens the
 * form before building any widget, because the widgets take their starting values from
 * m_form.fields. Each operator command first copies every widget back into m_form.fields through
 * CollectFields and then calls the form: Filter, Refresh, ExportNow and closing all do this. The
 * list is rebuilt from the form's row texts each time. The handicap commands act only when exactly
 * one row is selected. "Fermer" and Escape store the fields; Enter closes without storing.
 */
#include "ui/CDlgExportDetectionLines.h"

#include "application/CExportController.h"
#include "ui/CDlgGetPath.h"
#include "ui/CDlgRecalage.h"
#include "ui/DialogButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Converts the form's std::string texts for Qt widgets.
QString Q(const std::string& text) { return QString::fromStdString(text); }

QLineEdit* NamedEdit(QWidget* parent, const char* name, const std::string& text) {
    auto* field = new QLineEdit(Q(text), parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

}  // namespace

CDlgExportDetectionLines::CDlgExportDetectionLines(CExportController& controller,
                                                   CServerChooser servers, QWidget* parent)
    : QDialog(parent),
      m_controller(controller),
      m_form(controller),
      m_servers(std::move(servers)),
      m_folderChooser(&CDlgGetPath::GetPath) {
    setWindowTitle(QString::fromUtf8(CExportForm::kTitle));
    // Must come before CreateControls, which reads m_form.fields, and before ShowRows, which reads
    // the form's rows.
    m_form.Open();
    CreateControls();
    ShowFtpChoice();
    ShowRows();
}

// The buttons and boxes that only the layout and the connections use.
struct CDlgExportDetectionLines::CLooseControls {
    QPushButton* folderButton = nullptr;
    QPushButton* serversButton = nullptr;
    QButtonGroup* types = nullptr;
    QGroupBox* typeBox = nullptr;
    QPushButton* filter = nullptr;
    QPushButton* close = nullptr;
};

// The widgets are made in the order the Tab key goes through them.
void CDlgExportDetectionLines::CreateControls() {
    // Only a local holder: the widgets it points to are children of the dialog, so they outlive
    // it. Only layout and connections need these pointers.
    CLooseControls loose;
    CreateSettingFields(loose);
    CreateTypeChoice(loose);
    CreateLineList();
    CreateButtons(loose);
    LayOutControls(loose);
    ConnectControls(loose);
    resize(620, 480);
}

void CDlgExportDetectionLines::CreateSettingFields(CLooseControls& loose) {
    const CExportForm::CFields& fields = m_form.fields;
    m_gap = NamedEdit(this, "gap", fields.gap);
    m_folder = NamedEdit(this, "folder", fields.folder);
    m_genericName = NamedEdit(this, "genericName", fields.genericName);
    loose.folderButton = MakeDialogButton(this, "...", "folderButton");

    m_zip = new QCheckBox(QStringLiteral("Compresser (zip)"), this);
    m_zip->setObjectName(QStringLiteral("zip"));
    m_zip->setChecked(fields.zip);
    m_ftp = new QCheckBox(QStringLiteral("Transfert FTP"), this);
    m_ftp->setObjectName(QStringLiteral("ftp"));
    m_ftp->setChecked(fields.ftp);
    m_serversText = new QLabel(this);
    m_serversText->setObjectName(QStringLiteral("servers"));
    loose.serversButton = MakeDialogButton(this, "...", "serversButton");

    m_background = new QCheckBox(QStringLiteral("Export automatique toutes les"), this);
    m_background->setObjectName(QStringLiteral("background"));
    m_background->setChecked(fields.background);
    m_period = new QSpinBox(this);
    m_period->setObjectName(QStringLiteral("period"));
    // The dialog offers 1 to 10 minutes; a longer period stored otherwise
    // stays as it is rather than being cut to 10 on closing.
    const int period = QString::fromStdString(fields.period).toInt();
    // A stored "25" gives a range of 1 to 25 with 25 shown. A stored "5" gives 1 to 10. A
    // non-numeric text gives 0 from toInt, and the spin box clamps it to 1.
    m_period->setRange(1, std::max(10, period));
    m_period->setValue(period);
}

void CDlgExportDetectionLines::CreateTypeChoice(CLooseControls& loose) {
    static const char* kTypes[] = {"Heures de détections", "Temps de passages",
                                   "Temps format LOGICA"};
    static const char* kTypeNames[] = {"typeDetections", "typePassages", "typeLogica"};
    loose.types = new QButtonGroup(this);
    loose.typeBox = new QGroupBox(QStringLiteral("Données exportées"), this);
    auto* typeLayout = new QHBoxLayout(loose.typeBox);
    for (int i = 0; i < 3; ++i) {
        m_types[i] = new QRadioButton(QString::fromUtf8(kTypes[i]), loose.typeBox);
        m_types[i]->setObjectName(QString::fromLatin1(kTypeNames[i]));
        loose.types->addButton(m_types[i], i);
        typeLayout->addWidget(m_types[i]);
    }
    // Expects a stored type of 0 to 2, since it indexes the three buttons directly.
    m_types[m_form.fields.type]->setChecked(true);
}

void CDlgExportDetectionLines::CreateLineList() {
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lines"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setColumnCount(CExportForm::kColumns);
    QStringList titles;
    for (const char* title : CExportForm::kColumnTitles) titles << QString::fromLatin1(title);
    m_list->setHeaderLabels(titles);
    m_list->header()->setStretchLastSection(false);
    // The filter watches the viewport, not the list, so SizeColumns runs with the width that is
    // actually visible for the columns.
    m_list->viewport()->installEventFilter(this);
}

void CDlgExportDetectionLines::CreateButtons(CLooseControls& loose) {
    loose.filter = MakeDialogButton(this, "Filtrer", "filter");
    // Read-only and showing "..." until UpdateLabels puts in the handicap text for the selection.
    // ShowRows in the constructor triggers that first update.
    m_handicap = NamedEdit(this, "handicap", "...");
    m_handicap->setReadOnly(true);
    m_adjust = MakeDialogButton(this, "Recalage...", "adjust");
    m_reset = MakeDialogButton(this, "0", "reset");
    m_reset->setToolTip(QStringLiteral("Reset handicap"));
    m_data = new QLabel(this);
    m_data->setObjectName(QStringLiteral("data"));
    m_export = MakeDialogButton(this, "Exporter maintenant", "exportNow");
    loose.close = MakeDialogButton(this, "Fermer", "close");
}

void CDlgExportDetectionLines::LayOutControls(const CLooseControls& loose) {
    auto* settings = new QGridLayout;
    settings->addWidget(new QLabel(QStringLiteral("Ecart minimum :"), this), 0, 0);
    settings->addWidget(m_gap, 0, 1);
    settings->addWidget(loose.filter, 0, 2);
    settings->addWidget(new QLabel(QStringLiteral("Dossier :"), this), 1, 0);
    settings->addWidget(m_folder, 1, 1);
    settings->addWidget(loose.folderButton, 1, 2);
    settings->addWidget(new QLabel(QStringLiteral("Nom générique :"), this), 2, 0);
    settings->addWidget(m_genericName, 2, 1);
    settings->addWidget(m_zip, 2, 2);
    auto* ftpRow = new QHBoxLayout;
    ftpRow->addWidget(m_ftp);
    ftpRow->addWidget(m_serversText, 1);
    ftpRow->addWidget(loose.serversButton);
    auto* backgroundRow = new QHBoxLayout;
    backgroundRow->addWidget(m_background);
    backgroundRow->addWidget(m_period);
    backgroundRow->addWidget(new QLabel(QStringLiteral("minutes"), this));
    backgroundRow->addStretch(1);
    auto* handicapRow = new QHBoxLayout;
    handicapRow->addWidget(new QLabel(QStringLiteral("Handicap :"), this));
    handicapRow->addWidget(m_handicap);
    handicapRow->addWidget(m_adjust);
    handicapRow->addWidget(m_reset);
    handicapRow->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_data, 1);
    bottom->addWidget(m_export);
    bottom->addWidget(loose.close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addLayout(ftpRow);
    layout->addLayout(backgroundRow);
    layout->addWidget(loose.typeBox);
    layout->addWidget(m_list, 1);
    layout->addLayout(handicapRow);
    layout->addLayout(bottom);
}

void CDlgExportDetectionLines::ConnectControls(const CLooseControls& loose) {
    connect(loose.filter, &QPushButton::clicked, this, &CDlgExportDetectionLines::Filter);
    connect(loose.folderButton, &QPushButton::clicked, this,
            &CDlgExportDetectionLines::ChooseFolder);
    connect(loose.serversButton, &QPushButton::clicked, this,
            &CDlgExportDetectionLines::ChooseServers);
    // Switching FTP on with no server chosen opens the server chooser at once. Switching it off
    // does nothing here.
    connect(m_ftp, &QCheckBox::toggled, this, [this](bool on) {
        if (on && m_form.ServerLabels().empty()) ChooseServers();
    });
    // A new type re-filters the lines through Refresh, which keeps the selected rows.
    connect(loose.types, &QButtonGroup::idClicked, this, [this](int) { Refresh(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            &CDlgExportDetectionLines::UpdateLabels);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            &CDlgExportDetectionLines::AdjustHandicap);
    connect(m_adjust, &QPushButton::clicked, this, &CDlgExportDetectionLines::AdjustHandicap);
    connect(m_reset, &QPushButton::clicked, this, &CDlgExportDetectionLines::ResetHandicap);
    connect(m_export, &QPushButton::clicked, this, &CDlgExportDetectionLines::ExportNow);
    // Goes to the reject override, so "Fermer" stores the fields just as Escape does.
    connect(loose.close, &QPushButton::clicked, this, &CDlgExportDetectionLines::reject);
}

void CDlgExportDetectionLines::CollectFields() {
    CExportForm::CFields& fields = m_form.fields;
    fields.gap = m_gap->text().toStdString();
    fields.folder = m_folder->text().toStdString();
    fields.genericName = m_genericName->text().toStdString();
    fields.period = std::to_string(m_period->value());
    fields.background = m_background->isChecked();
    fields.zip = m_zip->isChecked();
    fields.ftp = m_ftp->isChecked();
    // If no button is checked, fields.type keeps its previous value.
    for (int i = 0; i < 3; ++i)
        if (m_types[i]->isChecked()) fields.type = i;
}

void CDlgExportDetectionLines::Filter() {
    CollectFields();
    // When the form refuses the filter, the old rows stay on screen.
    if (m_form.Filter()) ShowRows();
}

void CDlgExportDetectionLines::Refresh() {
    // The selection is taken before ShowRows clears the list. It is restored by row index, not by
    // line, and topLevelItem returns null for indexes past the new row count, so those are
    // skipped.
    const std::vector<int> selected = SelectedRows();
    CollectFields();
    if (!m_form.Filter()) return;
    ShowRows();
    for (int row : selected)
        if (QTreeWidgetItem* item = m_list->topLevelItem(row)) item->setSelected(true);
    m_list->setFocus();
    UpdateLabels();
}

void CDlgExportDetectionLines::ShowRows() {
    m_list->clear();
    for (int row = 0; row < m_form.RowCount(); ++row) {
        QStringList texts;
        for (const std::string& text : m_form.RowTexts(row)) texts << Q(text);
        m_list->addTopLevelItem(new QTreeWidgetItem(texts));
    }
    UpdateLabels();
}

std::vector<int> CDlgExportDetectionLines::SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (m_list->topLevelItem(row)->isSelected()) rows.push_back(row);
    return rows;
}

void CDlgExportDetectionLines::UpdateLabels() {
    const std::vector<int> selected = SelectedRows();
    // The form decides from the count alone whether "Recalage..." and "0" are enabled.
    const bool one = CExportForm::HandicapCommandsEnabled(static_cast<int>(selected.size()));
    m_handicap->setText(Q(m_form.HandicapText(selected)));
    m_adjust->setEnabled(one);
    m_reset->setEnabled(one);
    const bool rows = m_list->topLevelItemCount() > 0;
    // With an empty list, the type buttons and "Exporter maintenant" are disabled; CollectFields
    // still reads the type from the checked button.
    for (QRadioButton* type : m_types) type->setEnabled(rows);
    m_export->setEnabled(rows);
    m_data->setText(Q(m_form.DataLabel()));
}

void CDlgExportDetectionLines::AdjustHandicap() {
    const std::vector<int> selected = SelectedRows();
    // A double click can arrive while several rows are selected; in that case nothing happens.
    if (selected.size() != 1) return;
    // Opens a modal dialog on the controller's host with the row's current adjustment. Only its
    // handicap is used afterwards.
    CDlgRecalage dialog(m_controller.Host(), m_form.Adjustment(selected[0]), this);
    if (dialog.exec() != QDialog::Accepted) return;
    m_form.SetHandicap(selected[0], dialog.Adjustment().handicap);
    Refresh();
}

void CDlgExportDetectionLines::ResetHandicap() {
    const std::vector<int> selected = SelectedRows();
    // ResetHandicap runs only for exactly one selected row, and the list is refreshed only when
    // the form reports that the reset was applied.
    if (selected.size() != 1 || !m_form.ResetHandicap(selected[0])) return;
    Refresh();
}

void CDlgExportDetectionLines::ExportNow() {
    // Collecting first means the export uses the fields as currently shown, even if they were not
    // stored yet.
    CollectFields();
    m_form.ExportNow();
}

void CDlgExportDetectionLines::ShowFtpChoice() {
    m_serversText->setText(Q(m_form.ServersText()));
    m_ftp->setToolTip(Q(m_form.FtpToolTip()));
}

void CDlgExportDetectionLines::ChooseServers() {
    std::vector<std::string> labels = m_form.ServerLabels();
    // The current labels go in as the starting selection. They are replaced only when a chooser is
    // set and returns true; the text is redrawn in every case.
    if (m_servers && m_servers(labels)) m_form.SetServers(labels);
    ShowFtpChoice();
}

void CDlgExportDetectionLines::ChooseFolder() {
    QString folder = m_folderChooser ? m_folderChooser(this, m_folder->text()) : QString();
    if (folder.isEmpty()) return;
    while (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith('\\'))) folder.chop(1);
    m_folder->setText(folder);
}

// Collecting before StoreOnClose makes the stored values the ones on screen, including fields
// edited without a command.
void CDlgExportDetectionLines::reject() {
    CollectFields();
    m_form.StoreOnClose();
    QDialog::reject();
}

void CDlgExportDetectionLines::keyPressEvent(QKeyEvent* event) {
    // Enter is the OK command: it closes without storing anything.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // QDialog::accept is not overridden here, so nothing is collected or stored.
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CDlgExportDetectionLines::eventFilter(QObject* watched, QEvent* event) {
    // The columns share the list's width in fixed parts, whatever its size.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) SizeColumns();
    return QDialog::eventFilter(watched, event);
}

void CDlgExportDetectionLines::SizeColumns() {
    const int width = m_list->viewport()->width();
    for (int i = 0; i < CExportForm::kColumns; ++i)
        m_list->setColumnWidth(i, width * CExportForm::kColumnWidths[i] / 32);
}

/*
 * Runs the configuration dialog over m_form. ShowFields copies the form's fields into the widgets
 * once at construction, and CollectFields copies them back on a box edit and on OK. A box edit
 * goes through the form's BoxFieldsChanged and refreshes which detector choices are enabled. Box
 * and link edits both rerun CheckCompatibility, which blinks a caution while the form is
 * incompatible. The dialog stays on top until kTopmostMs runs out, unless the operator edits a
 * field or opens the advanced settings first, which stops that timer.
 */
#include "ui/CDlgConfig.h"

#include "application/CTarvexApp.h"
#include "application/CTarvexCore.h"
#include "ui/CBoxFieldsRow.h"
#include "ui/CDlgConfigAdvanced.h"
#include "ui/CFitScrollArea.h"
#include "ui/CWindowPlacement.h"
#include "ui/DialogButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// The default for m_chooser. It returns an empty string when the operator cancels.
QString DefaultExportFileChooser(QWidget* parent, const QString& current) {
    // The file is written anew at every export: overwriting it is the point.
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Export file"), current,
                                        QStringLiteral("Detection file (*.kep)"), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

}  // namespace

CDlgConfig::CDlgConfig(CTarvexCore& core, QWidget* parent)
    : QDialog(parent), m_core(core), m_form(core), m_chooser(DefaultExportFileChooser) {
    setWindowTitle(QStringLiteral("Tarvex Configuration"));
    // The controls must exist before ShowFields fills them.
    CreateControls();
    ShowFields();

    // Named and parented so that a test can see whether the caution blinks.
    m_blinkTimer.setParent(this);
    m_blinkTimer.setObjectName(QStringLiteral("cautionBlink"));
    m_blinkTimer.setInterval(kCautionBlinkMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, &CDlgConfig::BlinkCaution);
    // Runs once at construction, so a configuration that is already incompatible blinks from the
    // start.
    CheckCompatibility();

    // Above every other window for a while, so that the operator sees it at
    // start-up; it stays there once the operator works in it.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_topmostTimer.setSingleShot(true);
    connect(&m_topmostTimer, &QTimer::timeout, this, &CDlgConfig::DropTopmost);
    // The timer is single-shot, so DropTopmost runs at most once, and never if a handler stopped
    // the timer first.
    m_topmostTimer.start(kTopmostMs);
}

CDlgConfig::~CDlgConfig() = default;

void CDlgConfig::CreateControls() {
    m_cautionIcon = new QLabel(this);
    m_cautionIcon->setObjectName(QStringLiteral("cautionIcon"));
    m_cautionIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    m_cautionText = new QLabel(QString::fromLatin1(CConfigurationForm::kCautionText), this);
    m_cautionText->setObjectName(QStringLiteral("caution"));
    m_cautionText->setStyleSheet(QStringLiteral("QLabel { color: #c00000; font-weight: bold; }"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    // These go to the overridden accept and reject, so OK and Cancel both pass through the form.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgConfig::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgConfig::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_cautionIcon);
    bottom->addWidget(m_cautionText, 1);
    bottom->addWidget(buttons);
    // The frames scroll on a small screen; the caution, OK and Cancel stay
    // in sight below them.
    auto* body = new QWidget(this);
    auto* frames = new QVBoxLayout(body);
    frames->setContentsMargins(0, 0, 0, 0);
    frames->addWidget(BoxesFrame());
    frames->addWidget(ExportFrame());
    frames->addWidget(LinkFrame());
    frames->addWidget(OtherFrame());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new CFitScrollArea(body, this), 1);
    layout->addLayout(bottom);
    // The dialog is sized to its content first, then FitInWorkArea adjusts it to the screen. The
    // scroll area takes any overflow.
    resize(sizeHint());
    FitInWorkArea(*this, false);
}

QWidget* CDlgConfig::BoxesFrame() {
    auto* frame = new QGroupBox(QStringLiteral(" Installed Boxes "), this);
    auto* layout = new QVBoxLayout(frame);
    auto* note = new QLabel(
        QStringLiteral("Important note: Once connected to Macsha boxes, you will not be able to "
                       "change their connection settings."),
        frame);
    note->setWordWrap(true);
    layout->addWidget(note);
    // Rows are named and labelled from 1 but stored from 0, so m_boxRows[i] is box i+1.
    for (int i = 0; i < CConfigurationForm::kBoxSlots; ++i) {
        m_boxRows[i] = new CBoxFieldsRow(i + 1, frame);
        // Every row shares one handler, which collects all fields, not just the edited row's.
        connect(m_boxRows[i], &CBoxFieldsRow::Edited, this, &CDlgConfig::OnBoxFieldEdited);
        layout->addWidget(m_boxRows[i]);
    }
    return frame;
}

QWidget* CDlgConfig::ExportFrame() {
    auto* frame = new QGroupBox(QStringLiteral(" Export "), this);
    m_exportFile = new QLineEdit(frame);
    m_exportFile->setObjectName(QStringLiteral("exportFile"));
    QPushButton* choose = MakeDialogButton(frame, "...", "chooseExportFile");
    connect(choose, &QPushButton::clicked, this, &CDlgConfig::ChooseExportFile);
    auto* layout = new QHBoxLayout(frame);
    layout->addWidget(new QLabel(QStringLiteral("Export file: "), frame));
    layout->addWidget(m_exportFile, 1);
    layout->addWidget(choose);
    return frame;
}

QWidget* CDlgConfig::LinkFrame() {
    auto* frame = new QGroupBox(QStringLiteral(" Direct Pelorus-PRO Connection "), this);
    m_linkHost = new QLineEdit(frame);
    m_linkHost->setObjectName(QStringLiteral("linkHost"));
    m_linkPort = new QLineEdit(frame);
    m_linkPort->setObjectName(QStringLiteral("linkPort"));
    m_linkPort->setMaximumWidth(80);
    m_linkReconnect = new QLineEdit(frame);
    m_linkReconnect->setObjectName(QStringLiteral("linkReconnectSeconds"));
    m_linkReconnect->setMaximumWidth(60);
    // All three edits call OnLinkFieldEdited on operator input only.
    for (QLineEdit* edit : {m_linkHost, m_linkPort, m_linkReconnect})
        connect(edit, &QLineEdit::textEdited, this, &CDlgConfig::OnLinkFieldEdited);
    auto* layout = new QHBoxLayout(frame);
    layout->addWidget(new QLabel(QStringLiteral("Hostname\nor TCP/IP address:"), frame));
    layout->addWidget(m_linkHost, 1);
    layout->addWidget(new QLabel(QStringLiteral("TCP/IP port:"), frame));
    layout->addWidget(m_linkPort);
    layout->addWidget(new QLabel(QStringLiteral("Try to reconnect every"), frame));
    layout->addWidget(m_linkReconnect);
    layout->addWidget(new QLabel(QStringLiteral("seconds"), frame));
    return frame;
}

QWidget* CDlgConfig::OtherFrame() {
    auto* frame = new QGroupBox(QStringLiteral(" Other settings "), this);
    m_boxReconnect = new QComboBox(frame);
    m_boxReconnect->setObjectName(QStringLiteral("boxReconnect"));
    // The seconds go along as item data, but ShowFields and CollectFields use only the index. The
    // combo's order must therefore match kReconnectChoices.
    for (const auto& choice : CConfigurationForm::kReconnectChoices)
        m_boxReconnect->addItem(QString::fromLatin1(choice.text), choice.seconds);
    m_boxReconnect->setToolTip(QString::fromLatin1(CConfigurationForm::kReconnectToolTip));
    m_daysToAdd = new QComboBox(frame);
    m_daysToAdd->setObjectName(QStringLiteral("daysToAdd"));
    // As with reconnect, the index is the choice number.
    for (const char* choice : CConfigurationForm::kMultiDayChoices)
        m_daysToAdd->addItem(QString::fromLatin1(choice));
    m_ignoreUnknown = new QCheckBox(
        QStringLiteral("Ignore chip ids which are not present in the chip table"), frame);
    m_ignoreUnknown->setObjectName(QStringLiteral("ignoreUnknownTags"));
    m_beepDetections = new QCheckBox(QStringLiteral("Beep each detection"), frame);
    m_beepDetections->setObjectName(QStringLiteral("beepDetections"));
    m_beepWhenQuit = new QCheckBox(QStringLiteral("Play a sound on exit"), frame);
    m_beepWhenQuit->setObjectName(QStringLiteral("beepWhenQuit"));

    QPushButton* reload = MakeDialogButton(frame, "Reload chip table", "reloadChipTable");
    QPushButton* advanced = MakeDialogButton(frame, "Advanced\nSettings...", "advancedSettings");
    QPushButton* logFolder = MakeDialogButton(frame, "View log\nfolder...", "viewLogFolder");
    // Reloads at once through the core; OK and Cancel do not affect it.
    connect(reload, &QPushButton::clicked, this, [this] { m_core.ReloadChipTable(); });
    connect(advanced, &QPushButton::clicked, this, &CDlgConfig::OpenAdvanced);
    connect(logFolder, &QPushButton::clicked, this, &CDlgConfig::ViewLogFolder);

    auto* grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("If connexion to the box is lost:"), frame), 0, 0);
    grid->addWidget(m_boxReconnect, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Long (very very long) races"), frame), 1, 0);
    grid->addWidget(m_daysToAdd, 1, 1);
    grid->addWidget(m_ignoreUnknown, 2, 0, 1, 2);
    grid->addWidget(m_beepDetections, 3, 0, 1, 2);
    grid->addWidget(m_beepWhenQuit, 4, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(reload);
    buttons->addWidget(advanced);
    buttons->addWidget(logFolder);
    buttons->addStretch();
    // The buttons' column spans all five rows in column 2, and the stretch keeps them at the top.
    grid->addLayout(buttons, 0, 2, 5, 1);
    return frame;
}

// Copies the form's fields into the widgets. These setters do not emit textEdited or activated, so
// no edit handler runs.
void CDlgConfig::ShowFields() {
    const CConfigurationForm::CFields& fields = m_form.fields;
    m_exportFile->setText(FromStd(fields.exportFile));
    m_linkHost->setText(FromStd(fields.linkHost));
    m_linkPort->setText(FromStd(fields.linkPort));
    m_linkReconnect->setText(FromStd(fields.linkReconnectSeconds));
    m_ignoreUnknown->setChecked(fields.ignoreUnknownTags);
    m_beepDetections->setChecked(fields.beepDetections);
    m_beepWhenQuit->setChecked(fields.beepWhenQuit);
    m_boxReconnect->setCurrentIndex(fields.reconnectChoice);
    m_daysToAdd->setCurrentIndex(fields.multiDayChoice);
    for (int i = 0; i < CConfigurationForm::kBoxSlots; ++i) {
        m_boxRows[i]->SetFields(fields.boxes[i]);
        // Whether a slot's detector can be chosen is left to the form, slot by slot.
        m_boxRows[i]->SetIdEnabled(m_form.IdChoiceEnabled(i));
        // The form would pass its edits over anyway: the operator sees it
        // before typing rather than after OK.
        m_boxRows[i]->setEnabled(!m_form.IsBoxBusy(i));
    }
}

// Does the inverse of ShowFields, field for field. The combos' indexes go back as choice numbers.
void CDlgConfig::CollectFields() {
    CConfigurationForm::CFields& fields = m_form.fields;
    for (int i = 0; i < CConfigurationForm::kBoxSlots; ++i)
        fields.boxes[i] = m_boxRows[i]->Fields();
    fields.exportFile = m_exportFile->text().toStdString();
    fields.linkHost = m_linkHost->text().toStdString();
    fields.linkPort = m_linkPort->text().toStdString();
    fields.linkReconnectSeconds = m_linkReconnect->text().toStdString();
    fields.reconnectChoice = m_boxReconnect->currentIndex();
    fields.multiDayChoice = m_daysToAdd->currentIndex();
    fields.ignoreUnknownTags = m_ignoreUnknown->isChecked();
    fields.beepDetections = m_beepDetections->isChecked();
    fields.beepWhenQuit = m_beepWhenQuit->isChecked();
}

void CDlgConfig::OnBoxFieldEdited() {
    // The operator is working in the dialog, so it keeps its stay-on-top flag.
    m_topmostTimer.stop();
    // The form's fields must be current before BoxFieldsChanged and IdChoiceEnabled read them.
    CollectFields();
    m_form.BoxFieldsChanged();
    for (int i = 0; i < CConfigurationForm::kBoxSlots; ++i)
        m_boxRows[i]->SetIdEnabled(m_form.IdChoiceEnabled(i));
    CheckCompatibility();
}

void CDlgConfig::OnLinkFieldEdited() {
    m_topmostTimer.stop();
    CheckCompatibility();
}

void CDlgConfig::CheckCompatibility() {
    // Restarts the caution from scratch. A compatible form ends with the caution hidden and no
    // blinking. An incompatible one starts with it shown, then toggles it every kCautionBlinkMs.
    m_blinkTimer.stop();
    const bool compatible = m_form.IsCompatible();
    m_cautionIcon->setHidden(compatible);
    m_cautionText->setHidden(compatible);
    if (!compatible) m_blinkTimer.start();
}

void CDlgConfig::BlinkCaution() {
    // Both widgets are toggled from the text's state, so the icon and the text stay in step.
    const bool show = m_cautionText->isHidden();
    m_cautionIcon->setVisible(show);
    m_cautionText->setVisible(show);
}

// Reads the widget's own flag, which DropTopmost clears.
bool CDlgConfig::IsTopmost() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void CDlgConfig::DropTopmost() {
    const Qt::WindowFlags flags = windowFlags() & ~Qt::WindowStaysOnTopHint;
    // Not setWindowFlags(): it hides the window, and hiding a dialog ends its
    // exec(). The flags go to the widget and to its platform window apart.
    overrideWindowFlags(flags);
    // windowHandle is null before the dialog has a platform window, and then only the widget's
    // flags change.
    if (QWindow* window = windowHandle()) window->setFlags(flags);
}

void CDlgConfig::ChooseExportFile() {
    // An empty result means the operator cancelled, and the field is left as it was.
    const QString chosen = m_chooser(this, m_exportFile->text());
    if (chosen.isEmpty()) return;
    // The chosen path goes through the form's ExportFileName before it is shown.
    m_exportFile->setText(FromStd(CConfigurationForm::ExportFileName(chosen.toStdString())));
}

void CDlgConfig::OpenAdvanced() {
    // Opening the advanced settings also keeps the dialog on top. The advanced dialog runs modally
    // over m_form.advanced.
    m_topmostTimer.stop();
    CDlgConfigAdvanced dialog(m_form.advanced, this);
    dialog.exec();
}

void CDlgConfig::ViewLogFolder() {
    // Opens the core's log folder as a local file URL, with whatever the desktop uses for folders.
    QDesktopServices::openUrl(QUrl::fromLocalFile(FromStd(m_core.App().Folders().LogFolder())));
}

// Collects first, so the form checks what is on screen.
void CDlgConfig::accept() {
    CollectFields();
    std::string message;
    // On failure the operator sees the form's message, and the dialog stays open with its timers
    // untouched.
    if (!m_form.Accept(message)) {
        QMessageBox::warning(this, QStringLiteral("Tarvex"), FromStd(message));
        return;
    }
    // Both timers stop before the dialog closes, so neither a blink nor a DropTopmost fires after
    // OK.
    m_blinkTimer.stop();
    m_topmostTimer.stop();
    QDialog::accept();
}

void CDlgConfig::reject() {
    // The form is told of the cancel before the dialog closes.
    m_form.Cancel();
    m_blinkTimer.stop();
    m_topmostTimer.stop();
    QDialog::reject();
}

// The main window's commands: buttons, menus and the dialogs they open.
#include "application/CTarvexApp.h"
#include "application/CTarvexCore.h"
#include "ui/CBoxMenu.h"
#include "ui/CBoxStatusButton.h"
#include "ui/CDlgConfig.h"
#include "ui/CDlgExportDetectionLines.h"
#include "ui/CDlgFtpServers.h"
#include "ui/CDlgFtpTtyLog.h"
#include "ui/CDlgImportMacsha.h"
#include "ui/CDlgInsertTimeNew.h"
#include "ui/CImportProgressWindow.h"
#include "ui/CLinkButton.h"
#include "ui/CQtHost.h"
#include "ui/CTarvexDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <algorithm>

// Buttons are looked up by the object names given in CreateControls and LayOut. A renamed button
// must be renamed here too, because findChild returns null for an unknown name and the connection
// is not made.
void CTarvexDlg::ConnectCommands() {
    const auto button = [this](const char* name) {
        return findChild<QPushButton*>(QString::fromLatin1(name));
    };
    // Each command is connected with the window as its context object, so the connection ends when
    // the window is destroyed.
    const auto onClick = [this, &button](const char* name, auto&& command) {
        connect(button(name), &QPushButton::clicked, this, command);
    };
    onClick("exit", [this] { reject(); });
    onClick("configuration", [this] { OpenConfiguration(); });
    onClick("sync", [this] { m_core->SynchronizeBoxes(); });
    onClick("clocks", [this] { m_core->RequestBoxTimes(); });
    onClick("export", [this] { m_core->ExportDetections(); });
    onClick("forget", [this] { m_core->ForgetDetections(); });
    onClick("insert", [this] { OpenInsertion(); });
    onClick("import", [this] { OpenImport(); });
    onClick("clearLog", [this] { m_core->ClearLog(); });
    onClick("clearDetections", [this] { m_core->ClearDetectionsWindow(); });
    onClick("clearSummary", [this] { m_core->ClearSummaryWindow(); });
    // F12 is a window-wide shortcut that runs the same handler as the Insert button.
    connect(new QShortcut(QKeySequence(Qt::Key_F12), this), &QShortcut::activated, this,
            &CTarvexDlg::OpenInsertion);

    connect(m_connect, &QPushButton::clicked, this, &CTarvexDlg::OnConnectClicked);
    // The core decides whether the link stays wanted, and SyncLinkButton then sets the button's
    // checked state to the core's answer.
    connect(m_link, &QPushButton::clicked, this, [this](bool pressed) {
        m_core->SetLinkWanted(pressed);
        SyncLinkButton();
    });
    // i is captured by value so each button opens the menu of its own slot.
    for (int i = 0; i < 4; ++i)
        connect(m_boxStates[i], &QToolButton::clicked, this, [this, i] { OpenBoxMenu(i); });
    // activated fires only on the operator's choice, not on setCurrentIndex, so a level set on the
    // core's behalf is not sent back to it. The checkboxes' clicked signals below behave the same
    // way with setChecked.
    connect(m_logLevel, &QComboBox::activated, this,
            [this](int index) { m_core->SelectLogLevel(index); });
    connect(m_logDetections, &QCheckBox::clicked, this,
            [this](bool on) { m_core->SetLogDetections(on); });
    connect(m_scroll, &QCheckBox::clicked, this,
            [this](bool on) { m_core->SetScrollDetections(on); });

    connect(m_detectionsList, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        // No menu opens when DetectionsMenu returns null, for an empty selection; otherwise the
        // menu is deleted when exec returns.
        if (std::unique_ptr<QMenu> menu = DetectionsMenu())
            menu->exec(m_detectionsList->viewport()->mapToGlobal(at) + QPoint(5, 0));
    });
    connect(m_detectionsList->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CTarvexDlg::OnDetectionsScrolled);

    // Named and parented so that a test can see whether an opening is due.
    m_configurationTimer.setParent(this);
    m_configurationTimer.setObjectName(QStringLiteral("configurationTimer"));
    // Single shot, so the configuration opens by itself at most once per start of the timer.
    m_configurationTimer.setSingleShot(true);
    connect(&m_configurationTimer, &QTimer::timeout, this, &CTarvexDlg::OpenConfiguration);
    // A zero-interval single shot fires once control returns to the event loop, so several scroll
    // requests in one turn lead to one ApplyScrolls.
    m_scrollTimer.setSingleShot(true);
    m_scrollTimer.setInterval(0);
    connect(&m_scrollTimer, &QTimer::timeout, this, &CTarvexDlg::ApplyScrolls);
}

void CTarvexDlg::OnConnectClicked(bool pressed) {
    // The decision uses both the button's new state and the core's actual state. Pressed while
    // idle starts acquisition, released while acquiring releases it, and anything else only
    // resyncs the button.
    const bool acquiring = m_core->IsAcquiring();
    if (pressed && !acquiring) {
        // This is reached only while the core is not acquiring.
        m_core->ToggleAcquisition();
    } else if (!pressed && acquiring) {
        m_core->ReleaseAcquisition();
    } else {
        // The button was behind the boxes (one connected from its menu, or
        // all given up): pressing it must not stop them, releasing it must
        // not start them. It only catches up.
        ShowAcquiring(acquiring);
    }
}

void CTarvexDlg::SyncLinkButton() {
    if (m_core) m_link->setChecked(m_core->IsLinkWanted());
}

void CTarvexDlg::OpenConfiguration() {
    // Stopping the timer here means a manual open before the delay cancels the automatic one.
    m_configurationTimer.stop();
    CDlgConfig dialog(*m_core, this);
    const bool ok = dialog.exec() == QDialog::Accepted;
    // The core is told whether the dialog was accepted.
    m_core->ConfigurationClosed(ok);
}

void CTarvexDlg::OpenInsertion() {
    // F12 and the Insert button do nothing when the core refuses an insertion.
    if (!m_core->CanInsertDetection()) return;
    CDlgInsertTimeNew dialog(*m_core, m_host.Now(), this);
    dialog.exec();
}

void CTarvexDlg::OpenImport() {
    // "Get Macsha box from FTP server": the download dialog, whose file is
    // then searched.
    const auto fetch = [this]() -> std::string {
        // The chosen file's path is handed to the import dialog as a std::string.
        return CDlgFtpTtyLog::GetMacshaFile(m_core->App(), this).toStdString();
    };
    CMacshaImport& import = m_core->Import();
    // The progress window of the last merge or save is modal: none runs.
    if (import.IsBusy()) return;
    CDlgImportMacsha dialog(*m_core, m_host, fetch, this);
    dialog.exec();
    // The merge or save goes on in steps posted to this thread; the window
    // answers between two, its progress window in front.
    m_importProgress = std::make_unique<CImportProgressWindow>(this);
    // The callback ignores its bool; resetting the unique_ptr deletes the progress window.
    const auto ended = [this](bool) { m_importProgress.reset(); };
    switch (dialog.Outcome()) {
        case CDlgImportMacsha::EOutcome::Merge:
            import.Merge(dialog.Detector(), dialog.RaceDay(), *m_importProgress, ended);
            break;
        case CDlgImportMacsha::EOutcome::Save:
            import.Save(dialog.Detector(), dialog.OutputPath(), dialog.ReplaceOutput(),
                        dialog.RaceDay(), *m_importProgress, ended);
            break;
        case CDlgImportMacsha::EOutcome::None:
            import.Left();
            break;
    }
}

void CTarvexDlg::OpenExport() {
    // The export dialog's server chooser: the FTP server dialog in its
    // choosing mode, the current labels checked.
    const auto chooser = [this](std::vector<std::string>& labels) {
        // The server list comes from the application's folders. The labels are passed in so the
        // current ones show checked.
        CDlgFtpServers dialog(m_core->App().Folders().FtpServerListPath(),
                              CDlgFtpServers::EMode::Choosing, labels, this);
        // Cancelling returns false and leaves the caller's labels untouched.
        if (dialog.exec() != QDialog::Accepted) return false;
        labels = dialog.ChosenLabels();
        return true;
    };
    CDlgExportDetectionLines dialog(m_core->Export(), chooser, this);
    dialog.exec();
}

void CTarvexDlg::ShowAbout() {
    QMessageBox::about(this, QStringLiteral("Tarvex"),
                       QStringLiteral("Tarvex\n") + QString::fromLatin1(CTarvexApp::kVersionText));
}

std::vector<int> CTarvexDlg::SelectedDetectionRows() const {
    std::vector<int> rows;
    // The selection's order is not row order, so the rows are sorted and deduplicated below; the
    // core gets each row once, in ascending order.
    for (const QModelIndex& index : m_detectionsList->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::unique_ptr<QMenu> CTarvexDlg::DetectionsMenu() {
    CDetectionsView::ESelection selection;
    // When Classify returns false, no menu is built and the caller opens nothing.
    if (!m_core->DetectionsView().Classify(SelectedDetectionRows(), selection)) return nullptr;
    // No parent: the caller owns the menu.
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("detectionsMenu"));
    QAction* remove = menu->addAction(QStringLiteral("Remove selected detections"));
    // Remove is disabled only when every selected row is removed, and Restore only when every one
    // is active, so a mixed selection enables both.
    remove->setEnabled(selection != CDetectionsView::ESelection::AllRemoved);
    QAction* restore = menu->addAction(QStringLiteral("Restore selected detections"));
    restore->setEnabled(selection != CDetectionsView::ESelection::AllActive);
    menu->addSeparator();
    // Cancel has no handler; choosing it just closes the menu.
    menu->addAction(QStringLiteral("Cancel"));
    // The selection is read again when the entry is chosen: rows may have
    // moved up while the menu was open.
    connect(remove, &QAction::triggered, this,
            [this] { m_core->RemoveOrRestoreDetections(SelectedDetectionRows(), true); });
    connect(restore, &QAction::triggered, this,
            [this] { m_core->RemoveOrRestoreDetections(SelectedDetectionRows(), false); });
    return menu;
}

std::unique_ptr<QMenu> CTarvexDlg::BoxMenu(int index) {
    // The index is checked against kBoxSlots before the core is asked, so an out-of-range index
    // yields null.
    if (index < 0 || index >= CTarvexCore::kBoxSlots || !m_core->IsBoxDeclared(index))
        return nullptr;
    return std::make_unique<CBoxMenu>(*m_core, index, nullptr);
}

void CTarvexDlg::OpenBoxMenu(int index) {
    // The menu opens just below and right of the cursor and is deleted when exec returns.
    if (std::unique_ptr<QMenu> menu = BoxMenu(index)) menu->exec(QCursor::pos() + QPoint(4, 5));
}

std::unique_ptr<QMenu> CTarvexDlg::BackgroundMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("backgroundMenu"));
    menu->setToolTipsVisible(true);
    QAction* exportAll = menu->addAction(QStringLiteral("Export global des détections..."));
    // This goes through the core, which reaches OpenExport through the opener set in the
    // constructor.
    connect(exportAll, &QAction::triggered, this, [this] { m_core->OpenExportDialog(); });
    menu->addSeparator();
    QAction* about = menu->addAction(QStringLiteral("&A propos de Tarvex..."));
    connect(about, &QAction::triggered, this, &CTarvexDlg::ShowAbout);
    return menu;
}

void CTarvexDlg::contextMenuEvent(QContextMenuEvent* event) {
    // BackgroundMenu never returns null, so there is no check. The temporary menu is deleted after
    // exec returns.
    BackgroundMenu()->exec(event->globalPos() + QPoint(4, 0));
}

/*
 * Lets the operator pick an FTP server, see the files it lists, and download the current file into
 * a local folder, while CFtpDownloadModel decides what is listed and which buttons are allowed.
 * The model reports back through three callbacks set in the constructor. Changed rows redraw the
 * list, progress feeds a progress window, and the end of a download removes that window and may
 * close the dialog. Widget signals go the other way into model setters, and m_filling mutes them
 * while FillServers rewrites the widgets. GetMacshaFile runs the dialog and returns the model's
 * result path on OK.
 */
#include "ui/CDlgFtpTtyLog.h"

#include "application/CTarvexApp.h"
#include "ui/CDlgFtpServers.h"
#include "ui/CDlgGetPath.h"
#include "ui/DialogButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CDlgFtpTtyLog::CDlgFtpTtyLog(CFtpDownloadModel::CEnvironment environment, QWidget* parent)
    : QDialog(parent),
      m_environment(environment),
      m_model(std::move(environment)),
      m_servers(new QComboBox(this)),
      m_files(new QListWidget(this)),
      m_onlyDetectionFiles(new QCheckBox(QStringLiteral("Only detection files (*.csv)"), this)),
      m_folder(new QLineEdit(this)),
      m_refresh(MakeDialogButton(this, "Refresh", "refresh")),
      m_removeFiles(MakeDialogButton(this, "Remove files", "removeFiles")),
      m_download(MakeDialogButton(this, "Download", "download")) {
    setWindowTitle(QStringLiteral("Download Macsha detection files"));
    setSizeGripEnabled(true);
    m_servers->setObjectName(QStringLiteral("server"));
    m_files->setObjectName(QStringLiteral("files"));
    m_onlyDetectionFiles->setObjectName(QStringLiteral("onlyDetectionFiles"));
    m_folder->setObjectName(QStringLiteral("folder"));
    auto* editServers = MakeDialogButton(this, "...", "editServers");
    auto* chooseFolder = MakeDialogButton(this, "...", "chooseFolder");
    auto* cancel = MakeDialogButton(this, "Cancel", "cancel");

    m_model.onRowsChanged = [this] { ShowRows(); };
    m_model.onProgress = [this](int64_t done, int64_t total) {
        if (!m_progress) return;
        m_progress->setLabelText(QStringLiteral("%1 of %2 bytes").arg(done).arg(total));
        // The progress window runs from 0 to 1000, so bytes are scaled to thousandths: 250 of 1000
        // bytes gives 250. A total of 0 or less leaves the bar alone rather than dividing by it,
        // and reports that arrive with no window open are dropped.
        if (total > 0) m_progress->setValue(static_cast<int>(done * 1000 / total));
    };
    m_model.onDownloadEnded = [this](CFtpDownloadModel::EOutcome outcome) {
        DownloadEnded(outcome);
    };

    connect(m_servers, &QComboBox::currentIndexChanged, this, [this](int index) {
        // FillServers clears and refills the combo box and sets the check box, which emit these
        // signals; m_filling keeps those changes from reaching the model.
        if (!m_filling) m_model.SelectServer(index);
    });
    connect(m_onlyDetectionFiles, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling) m_model.SetOnlyDetectionFiles(on);
    });
    connect(m_folder, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.SetFolder(text.toStdString()); });
    connect(m_files, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
    connect(m_files, &QListWidget::itemDoubleClicked, this, [this] {
        // A double-click downloads only when the model would enable Download for that row.
        if (m_model.Controls(m_files->currentRow()).download) Download();
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model.Refresh(); });
    connect(m_removeFiles, &QPushButton::clicked, this, [this] { m_model.RemoveFiles(); });
    connect(m_download, &QPushButton::clicked, this, [this] { Download(); });
    connect(cancel, &QPushButton::clicked, this, &CDlgFtpTtyLog::reject);
    connect(editServers, &QPushButton::clicked, this, [this] {
        CDlgFtpServers servers(m_environment.serverFile, CDlgFtpServers::EMode::Editing, {}, this);
        // Nothing is reloaded unless the server editor closed with OK.
        if (servers.exec() != QDialog::Accepted) return;
        const int selected = m_model.SelectedServer();
        m_model.Open();
        FillServers();
        // Reopening the model rereads the server file. The old index is kept if it still exists
        // and is otherwise clamped to the last server: index 3 with two servers left becomes 1,
        // and with none it becomes -1.
        m_model.SelectServer(std::min(selected, static_cast<int>(m_model.Servers().size()) - 1));
    });
    connect(chooseFolder, &QPushButton::clicked, this, [this] {
        const QString chosen = CDlgGetPath::GetPath(this, m_folder->text().trimmed());
        // An empty path means the folder dialog was cancelled.
        if (chosen.isEmpty()) return;
        m_model.ChooseFolder(chosen.toStdString());
        // The field shows the folder as the model stored it, which may differ from the text
        // picked.
        m_folder->setText(QString::fromStdString(m_model.Folder()));
    });

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("FTP server:"), this), 0, 0);
    grid->addWidget(m_servers, 0, 1);
    grid->addWidget(editServers, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Local folder:"), this), 1, 0);
    grid->addWidget(m_folder, 1, 1);
    grid->addWidget(chooseFolder, 1, 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_refresh, m_removeFiles}) buttons->addWidget(button);
    buttons->addWidget(m_onlyDetectionFiles);
    buttons->addStretch();
    buttons->addWidget(m_download);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_files, 1);
    layout->addLayout(buttons);
    resize(520, 400);

    // Open reports whether a server ends up selected, and only then is a first listing asked for.
    // It runs after kFirstRefreshDelayMs through the event loop, and the timer does not fire once
    // the dialog is gone.
    const bool selected = m_model.Open();
    FillServers();
    if (selected)
        QTimer::singleShot(CFtpDownloadModel::kFirstRefreshDelayMs, this,
                           [this] { m_model.Refresh(); });
}

CDlgFtpTtyLog::~CDlgFtpTtyLog() = default;

QString CDlgFtpTtyLog::GetMacshaFile(CTarvexApp& app, QWidget* parent) {
    CDlgFtpTtyLog dialog(app.FtpDownloadEnvironment(), parent);
    // Any close other than OK gives an empty text.
    return dialog.exec() == QDialog::Accepted ? dialog.Result() : QString();
}

void CDlgFtpTtyLog::FillServers() {
    m_filling = true;
    m_servers->clear();
    for (const CFtpServer& server : m_model.Servers())
        m_servers->addItem(QString::fromStdString(server.label));
    // The combo box follows the model's selection, and an index of -1 leaves it with no current
    // entry.
    m_servers->setCurrentIndex(m_model.SelectedServer());
    m_folder->setText(QString::fromStdString(m_model.Folder()));
    m_onlyDetectionFiles->setChecked(m_model.OnlyDetectionFiles());
    m_filling = false;
    // Runs after m_filling is cleared, so the file list matches the model.
    ShowRows();
}

void CDlgFtpTtyLog::ShowRows() {
    m_files->clear();
    for (const CFtpDownloadModel::CRow& row : m_model.Rows())
        m_files->addItem(QString::fromStdString(row.text));
    UpdateControls();
}

void CDlgFtpTtyLog::UpdateControls() {
    // currentRow() is -1 when no file is current; the model derives all four control states from
    // that row.
    const CFtpDownloadModel::CControls controls = m_model.Controls(m_files->currentRow());
    m_download->setEnabled(controls.download);
    m_refresh->setEnabled(controls.refresh);
    m_removeFiles->setEnabled(controls.removeFiles);
    m_onlyDetectionFiles->setEnabled(controls.onlyDetectionFiles);
}

void CDlgFtpTtyLog::Download() {
    // The folder field's current text goes to the model before the download starts, however that
    // text got there.
    m_model.SetFolder(m_folder->text().toStdString());
    // Stay means nothing started and the dialog stays open. Close means the download is already
    // done and the dialog closes with OK. Only Running goes on to show a progress window.
    switch (m_model.Download(m_files->currentRow())) {
        case CFtpDownloadModel::EOutcome::Stay:
            return;
        case CFtpDownloadModel::EOutcome::Close:
            accept();
            return;
        case CFtpDownloadModel::EOutcome::Running:
            break;
    }
    m_progress = new QProgressDialog(QStringLiteral("Downloading..."), QStringLiteral("Cancel"), 0,
                                     1000, this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setWindowTitle(windowTitle());
    m_progress->setWindowModality(Qt::WindowModal);
    // With auto close and auto reset off, reaching 1000 neither hides nor resets the window;
    // DownloadEnded removes it.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    connect(m_progress, &QProgressDialog::canceled, this, [this] { m_model.CancelDownload(); });
    m_progress->show();
    // Refreshes the buttons for a download in progress.
    UpdateControls();
}

void CDlgFtpTtyLog::DownloadEnded(CFtpDownloadModel::EOutcome outcome) {
    if (m_progress) {
        m_progress->hide();
        // deleteLater waits for the event loop, and clearing the pointer makes later progress
        // reports a no-op.
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    UpdateControls();
    if (outcome == CFtpDownloadModel::EOutcome::Close) accept();
}

void CDlgFtpTtyLog::reject() {
    // Any running download is cancelled and the model's own cancel runs before the list is emptied
    // and the dialog closes.
    m_model.CancelDownload();
    m_model.Cancel();
    m_files->clear();
    QDialog::reject();
}

#pragma once

#include "application/CFtpDownloadModel.h"

#include <QDialog>
#include <QString>

class CTarvexApp;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressDialog;
class QPushButton;

// "Download Macsha detection files": a server, the box files it holds, and a
// local folder to download one into. The rules are CFtpDownloadModel's; the
// listing and the download run off the window thread, the download with a
// progress window that can cancel it.
class CDlgFtpTtyLog final : public QDialog {
    Q_OBJECT
public:
    CDlgFtpTtyLog(CFtpDownloadModel::CEnvironment environment, QWidget* parent = nullptr);
    ~CDlgFtpTtyLog() override;

    // Runs the dialog; the local path of the downloaded file, or an empty
    // text when none was downloaded.
    static QString GetMacshaFile(CTarvexApp& app, QWidget* parent = nullptr);

    // The downloaded file's local path once the dialog closed with OK.
    QString Result() const { return QString::fromStdString(m_model.Result()); }
    CFtpDownloadModel& Model() { return m_model; }

public slots:
    void reject() override;

private:
    void FillServers();
    void ShowRows();
    void UpdateControls();
    void Download();
    void DownloadEnded(CFtpDownloadModel::EOutcome outcome);

    CFtpDownloadModel::CEnvironment m_environment;
    CFtpDownloadModel m_model;
    QComboBox* m_servers;
    QListWidget* m_files;
    QCheckBox* m_onlyDetectionFiles;
    QLineEdit* m_folder;
    QPushButton* m_refresh;
    QPushButton* m_removeFiles;
    QPushButton* m_download;
    QProgressDialog* m_progress = nullptr;
    bool m_filling = false;
};

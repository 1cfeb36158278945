#pragma once

#include "core/CMainView.h"

#include <QDialog>
#include <memory>

class CQtHost;
class CTarvexApp;
class CTarvexCore;
class QComboBox;
class QLabel;
class QListView;
class QStringListModel;

// The main window, "Tarvex Detections": the operator's view of the core.
class CTarvexDlg final : public QDialog, public CMainView {
    Q_OBJECT
public:
    CTarvexDlg(CTarvexApp& app, CQtHost& host);
    ~CTarvexDlg() override;

    void AppendLogLine(const std::string& line) override;
    void RemoveFirstLogLines(int count) override;
    void ClearLogLines() override;
    void SelectLogLevel(int choiceIndex) override;
    void ShowDayIndicator(const std::string& text) override;
    void ShowCount(const std::string& label) override;
    void ShowVersion(const std::string& text) override;

    CTarvexCore& Core() { return *m_core; }

public slots:
    // Escape, the "Exit" button and the close box all ask the core first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool ConfirmExit();

    CQtHost& m_host;
    QStringListModel* m_logModel;
    QListView* m_logList;
    QComboBox* m_logLevel;
    QLabel* m_dayCompanion;
    QLabel* m_dayIndicator;
    QLabel* m_count;
    QLabel* m_version;
    std::unique_ptr<CTarvexCore> m_core;
    bool m_closing = false;
};

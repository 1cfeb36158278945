#pragma once

#include "core/CMainView.h"

#include <QDialog>
#include <memory>

class CQtHost;
class CTarvexApp;
class CTarvexCore;
class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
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
    void AppendDetectionRow(const std::string& text) override;
    void RemoveFirstDetectionRows(int count) override;
    void ClearDetectionRows() override;
    void ScrollDetectionRows(int topIndex) override;
    void RefreshDetectionRows() override;
    void ShowDetectionOptions(bool logDetections, bool scroll) override;
    void AppendSummaryRow(const CSummaryItem& item) override;
    void RemoveFirstSummaryRows(int count) override;
    void ClearSummaryRows() override;
    void ShowBoxState(int number, const std::string& label, const std::string& stateText) override;
    void ShowAcquiring(bool acquiring) override;
    void ShowRunner(const std::string& name, const std::string& time,
                    const std::string& ranks) override;
    void ShowLinkLook(ELinkLook look) override;
    void ShowLinkNotice(const std::string& title, const std::string& text) override;
    void BringToFront() override;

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
    QStringListModel* m_detectionsModel;
    QListView* m_detectionsList;
    QStringListModel* m_summaryModel;
    QListView* m_summaryList;
    QCheckBox* m_logDetections;
    QCheckBox* m_scroll;
    QPushButton* m_connect;
    QPushButton* m_link;
    QLabel* m_runnerName;
    QLabel* m_runnerTime;
    QLabel* m_runnerRanks;
    QLabel* m_boxStates[4];
    std::unique_ptr<CTarvexCore> m_core;
    bool m_closing = false;
};

#pragma once

#include "base/CMainView.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBoxStatusButton;
class CDetectionsModel;
class CImportProgressWindow;
class CLinkButton;
class CLogModel;
class CQtHost;
class CSummaryModel;
class CTarvexApp;
class CTarvexCore;
class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QPushButton;

// The main window, "Tarvex Detections": the operator's view of the core and
// the buttons that drive it. The core owns the acquisition and the rows of
// the lists; the window shows them and passes the operator's commands on.
class CTarvexDlg final : public QDialog, public CMainView {
    Q_OBJECT
public:
    static constexpr const char* kPlacementSection = "TarvexDlg";
    static constexpr int kConfigurationDelayMs = 100;

    CTarvexDlg(CTarvexApp& app, CQtHost& host);
    ~CTarvexDlg() override;

    // Whether the configuration dialog opens by itself shortly after the
    // window first shows (on by default; rehearsals and tests turn it off).
    // Set before the window shows.
    void SetConfigurationAtStart(bool on) { m_configurationAtStart = on; }

    CTarvexCore& Core() { return *m_core; }

    // The pop-up menus, built for the state of the moment. The window opens
    // them at the mouse; they are reachable here so that their entries can be
    // checked and chosen without a mouse.
    // Remove / restore for the selected detections; null when the selection
    // allows neither (nothing selected).
    std::unique_ptr<QMenu> DetectionsMenu();
    // Box slot `index` (0 to 3); null when the box is not declared.
    std::unique_ptr<QMenu> BoxMenu(int index);
    // The window background's menu.
    std::unique_ptr<QMenu> BackgroundMenu();

    // CMainView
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
    void ShowBoxState(int number, const std::string& label, EBoxState state) override;
    void ShowAcquiring(bool acquiring) override;
    void ShowRunner(const std::string& name, const std::string& time,
                    const std::string& ranks) override;
    void ShowLinkLook(ELinkLook look) override;
    void ShowLinkNotice(const std::string& title, const std::string& text) override;
    void BringToFront() override;

public slots:
    // Escape, the "Exit" button and the close box all ask the core first.
    void reject() override;
    // "Configuration...", and once by itself after the window first shows.
    void OpenConfiguration();
    // "Insert\na detection" and F12.
    void OpenInsertion();
    // "Import detections\nfrom boxes or files": the import dialog, then the
    // merge or save it closed with.
    void OpenImport();
    // "Export global des détections...", through the core.
    void OpenExport();
    void ShowAbout();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();
    void LayOut();
    void ConnectCommands();
    bool ConfirmExit();
    void OnConnectClicked(bool pressed);
    void SyncLinkButton();
    void OnDetectionsScrolled(int topRow);
    std::vector<int> SelectedDetectionRows() const;
    void OpenBoxMenu(int index);
    // Scrolls are applied once per turn of the event loop, whatever the
    // number of rows that arrived in it.
    void ScheduleScroll();
    void ApplyScrolls();

    CQtHost& m_host;
    CLogModel* m_logModel;
    CDetectionsModel* m_detectionsModel;
    CSummaryModel* m_summaryModel;
    QListView* m_logList = nullptr;
    QListView* m_detectionsList = nullptr;
    QListView* m_summaryList = nullptr;
    QComboBox* m_logLevel = nullptr;
    QLabel* m_dayCompanion = nullptr;
    QLabel* m_dayIndicator = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_runnerName = nullptr;
    QLabel* m_runnerRank = nullptr;
    QLabel* m_runnerTime = nullptr;
    QCheckBox* m_logDetections = nullptr;
    QCheckBox* m_scroll = nullptr;
    QPushButton* m_connect = nullptr;
    CLinkButton* m_link = nullptr;
    CBoxStatusButton* m_boxStates[4] = {};
    // The progress window of a merge or a save while it runs; it outlives
    // the core, whose posted steps use it.
    std::unique_ptr<CImportProgressWindow> m_importProgress;
    std::unique_ptr<CTarvexCore> m_core;

    QTimer m_configurationTimer;
    QTimer m_scrollTimer;
    int m_pendingDetectionsTop = -1;
    bool m_summaryScrollPending = false;
    bool m_logScrollPending = false;
    bool m_configurationAtStart = true;
    bool m_shown = false;
    // The model is being told of a change: scroll-bar moves meanwhile are the
    // list's own, not the operator's.
    bool m_updatingDetections = false;
    bool m_closing = false;
};

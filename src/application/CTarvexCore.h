#pragma once

#include "application/CCoreStatusSource.h"
#include "application/CExportController.h"
#include "application/CFtpExportUploads.h"
#include "application/CMacshaImport.h"
#include "application/CServiceStatus.h"
#include "application/CStatusPage.h"
#include "base/CLogWindow.h"
#include "base/CMainView.h"
#include "base/ETimer.h"
#include "boxes/CBoxProtocol.h"
#include "boxes/CBoxSlots.h"
#include "chiptable/CChipTable.h"
#include "detections/CDetectionFeed.h"
#include "detections/CDetectionList.h"
#include "detections/CDetectionProcessor.h"
#include "detections/CDetectionsView.h"
#include "detections/CManualInsertion.h"
#include "detections/CSummaryView.h"
#include "link/CDirectLink.h"
#include "link/CRaceResults.h"

#include <array>
#include <string>
#include <vector>

class CHost;
class CTarvexApp;

// The main window's side of the acquisition, shared by the Qt window and the
// console: its initialisation, its timers, its commands and the orderly exit.
// It owns the box slots, the detection list and the views' data.
// Window thread only, except where a member says otherwise.
class CTarvexCore final : public CAcquisitionEvents {
public:
    static constexpr int kDayCheckPeriodMs = 500;
    static constexpr int kRefreshDelayMs = 500;
    static constexpr int kPingPeriodMs = 30000;
    static constexpr int kStartupRequestsDelayMs = 300;
    static constexpr int kCutOffDelayMs = 1000;
    static constexpr const char* kLinkLost = "Direct connection to Pelorus-Pro lost!";
    static constexpr const char* kExitQuestion =
        "Do you really want to exit the acquisition module ?";
    static constexpr const char* kDisconnectQuestion =
        "Are you sure you want to disconnect from the boxes?";
    static constexpr const char* kDisconnectBoxQuestion =
        "Are you sure you want to disconnect from this box?";
    static constexpr const char* kSynchronizeQuestion =
        "Are you sure you want to synchronize connected Macsha boxes ?\nThis will update their "
        "internal clock,\nand exit temporarily from the acquisition mode.";
    static constexpr const char* kResetQuestion =
        "Do you really want to clear the list of all recorded detections ?\n\nCAUTION !!!  ALL "
        "RECORDED TIMES WILL BE LOST !!!";

    CTarvexCore(CTarvexApp& app, CMainView& view);
    ~CTarvexCore() override;
    CTarvexCore(const CTarvexCore&) = delete;
    CTarvexCore& operator=(const CTarvexCore&) = delete;

    // Publishes the log window, writes the start banner, opens the incoming
    // detection file, loads the chip table and starts the timers.
    void Initialize();
    // The host's start-up is over (the boxes' connection and the link
    // started when asked for): tells the service manager that the program is
    // ready.
    void AnnounceReady();
    // The host fires the core's timers here.
    void OnTimerTick(ETimer id);
    // The exit command. Unless `ctrlHeld`, plays the exit sound and asks for
    // confirmation first, then stops everything. True when the host must now
    // close.
    bool Exit(bool ctrlHeld);

    void SelectLogLevel(int choiceIndex);
    void ClearLog();
    // The configuration dialog's "Reload chip table": logs and shows the result.
    bool ReloadChipTable();
    // The configuration dialog returned: refreshes the counter and the day
    // indicator; after OK also writes every setting and the box table to the
    // configuration file and recomputes the event-day stamps.
    void ConfigurationClosed(bool accepted);

    // "Connect to boxes" pressed: connects every declared box, or stops them
    // all when one is active.
    void ToggleAcquisition();
    // The toggle released while boxes are active: asks first. False when the
    // operator said No.
    bool ReleaseAcquisition();
    bool IsAcquiring() const;
    // The box slots (index 0 to kBoxSlots - 1).
    static constexpr int kBoxSlots = CBoxSlots::kSlots;
    // The slot has a host to connect to.
    bool IsBoxDeclared(int index) const;
    // The slot's box is connected, or being connected.
    bool IsBoxActive(int index) const;
    // The box menu.
    void ConnectBox(int index);
    // Asks first when the box is connected; false when the operator said No.
    bool DisconnectBox(int index);
    // One of the box menu's raw commands ("START", "SETBOUNCE;60"...); a bare
    // "SETTIME" carries the clock of this moment, not of the moment the menu
    // opened. Not waited for.
    bool SendBoxCommand(int index, const std::string& command);
    // "Synchronization of boxes clocks", after its question.
    void SynchronizeBoxes();
    // "Display boxes clocks".
    void RequestBoxTimes();

    // "Export all recorded detections".
    void ExportDetections();
    // "Export global des détections...": asks the host to open the export
    // dialog.
    void OpenExportDialog() { m_export.OpenDialog(); }
    // "Forget all recorded detections!...": the reset, after its question.
    void ForgetDetections();
    // The "Detections" and "Scroll" check boxes.
    void SetLogDetections(bool on);
    void SetScrollDetections(bool on);
    // The "Clear those logs" buttons of the Detections and Summary windows.
    void ClearDetectionsWindow();
    void ClearSummaryWindow();
    // The Detections window's context menu: removes or restores the selected
    // rows after the operator confirmed. False when nothing was changed.
    bool RemoveOrRestoreDetections(const std::vector<int>& rows, bool remove);

    // "Direct Pelorus-Pro connection" pressed (true) or released.
    void SetLinkWanted(bool wanted);
    bool IsLinkWanted() const { return m_linkWanted; }
    CMainView::ELinkLook LinkLook() const { return m_linkLook; }

    // "Insert a detection": whether the command may open (shows why not).
    bool CanInsertDetection();
    // The detector identifiers offered: those of the declared boxes, in order.
    std::vector<std::string> DetectorList() const;
    // The dialog's OK: checks (a failure shows its message and records
    // nothing), then records the time like a box detection. `failure`, when
    // given, receives the message of the check that failed, so that the
    // dialog knows which field to reset.
    bool InsertDetection(const CManualInput& input, std::string* failure = nullptr);
    // The time correction the dialog preselects: today's event day.
    int DefaultCorrection() const;
    // The detector the dialog preselects.
    int DefaultDetector() const {
        return m_manual.DefaultDetector(static_cast<int>(DetectorList().size()));
    }

    std::string CountLabel() const;
    // "http://ADDRESS:PORT/" while the status page is served, else empty.
    std::string StatusPageAddress() const { return m_statusPage.Address(); }
    // "3 detections recorded; box 1 connected": what the service manager shows.
    std::string ServiceStatus() const;
    // "[12:10000 31] Box connected" for box slot `index`.
    std::string BoxStatusLine(int index) const;

    // The process the window belongs to: its settings, folders and day stamps.
    CTarvexApp& App() { return m_app; }
    CChipTable& ChipTable() { return m_chipTable; }
    CDetectionList& Detections() { return m_detections; }
    CDetectionsView& DetectionsView() { return m_detectionsView; }
    CSummaryView& SummaryView() { return m_summaryView; }
    CBoxSlots& Boxes() { return m_boxes; }
    CDirectLink& Link() { return m_link; }
    // "Import detections from boxes or files": the last search and its merge
    // or save.
    CMacshaImport& Import() { return m_import; }
    CExportController& Export() { return m_export; }
    CDetectionProcessor& Processor() { return m_processor; }
    const CSummaryView& SummaryView() const { return m_summaryView; }
    const std::string& IncomingFilePath() const { return m_incomingPath; }

private:
    // CAcquisitionEvents
    void AcquisitionStarting() override;
    void AcquisitionStopped() override;
    void AcquisitionStartSettled(int started) override;
    void BoxStateChanged(int number) override;

    void CheckDay();
    // The incoming file removed or replaced under the program: says so and
    // goes on into a fresh file that holds its lines again.
    void KeepIncomingFile();
    void ShowDayIndicator();
    void RefreshCount();
    void RefreshBoxStates();
    void RequestRefresh();
    void OnLinkState(CDirectLink::EState state);
    void ShowLinkLook(CMainView::ELinkLook look);
    void CollectAnswers();
    void SendStartupRequests();
    void CutOffLink();
    void ForgetLastAnnounced() { m_results.ForgetLastAnnounced(); }

    CTarvexApp& m_app;
    CHost& m_host;
    CMainView& m_view;
    CLogWindow m_logWindow;
    CChipTable m_chipTable;
    CDetectionList m_detections;
    // After the list: its background export reads the list until it stops.
    CFtpExportUploads m_uploads;
    CExportController m_export;
    CDetectionsView m_detectionsView;
    CSummaryView m_summaryView;
    CRaceResults m_results;
    // Before the box slots: box threads send through it until they stop.
    CDirectLink m_link;
    CManualInsertion m_manual;
    CMacshaImport m_import;
    CDetectionFeed m_feed;
    CDetectionProcessor m_processor;
    CBoxProtocol m_protocol;
    // Destroying it stops the box threads that use the rest.
    CBoxSlots m_boxes;
    // Reads every part above; stopped first.
    CCoreStatusSource m_statusSource;
    CStatusPage m_statusPage;
    CServiceStatus m_service;

    std::string m_incomingPath;
    // The lost incoming file already reported while no fresh one could be
    // made: said once, tried again at every check.
    std::string m_incomingLossReported;
    bool m_hasVoice = false;
    bool m_linkWanted = false;
    CMainView::ELinkLook m_linkLook = CMainView::ELinkLook::NotConnected;
    std::string m_dayIndicatorShown;
    std::string m_countShown;
    std::array<std::string, CBoxSlots::kSlots> m_boxStatesShown;
    std::array<std::string, CBoxSlots::kSlots> m_boxClocksShown;
};

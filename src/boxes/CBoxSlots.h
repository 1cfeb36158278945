#pragma once

#include "base/CMainView.h"
#include "base/ESound.h"
#include "boxes/CBoxProtocol.h"
#include "boxes/CIpicoBox.h"

#include <array>
#include <memory>
#include <string>

class CHost;

// What the box slots tell the main window beyond the host's own services.
// Window thread only.
class CAcquisitionEvents {
public:
    virtual ~CAcquisitionEvents() = default;
    // Acquisition is starting on the boxes: open the incoming detection file.
    virtual void AcquisitionStarting() = 0;
    // Every box stopped: close the incoming detection file.
    virtual void AcquisitionStopped() = 0;
    // A box's connection changed: refresh its status and the controls.
    virtual void BoxStateChanged(int number) = 0;
};

// The main window's four box slots: their configuration, the start and stop
// of acquisition, one reading thread per connected box, and the reconnection
// of a box lost while acquiring.
//
// Box threads read their box, hand detection lines to detection processing
// and report connection changes by posting OnBoxStateChanged() to the window
// thread; they never wait for it. Everything else here runs on the window
// thread.
class CBoxSlots final {
public:
    static constexpr int kSlots = 4;

    using EBoxState = CMainView::EBoxState;

    CBoxSlots(CHost& host, CLog& log, CSettings& settings, CBoxProtocol& protocol,
              CAcquisitionEvents& events);
    // Stops every box thread.
    ~CBoxSlots();
    CBoxSlots(const CBoxSlots&) = delete;
    CBoxSlots& operator=(const CBoxSlots&) = delete;

    CIpicoBox& Box(int index) { return *m_boxes.at(index); }
    const CIpicoBox& Box(int index) const { return *m_boxes.at(index); }

    // Reads section "IpicoBoxes" into the four slots and gives each the
    // transport its host calls for (no box thread may run).
    void ChooseTransports();
    // Writes slot `index`'s parameters back to the configuration file.
    void SaveBoxConfiguration(int index);

    // "Connect to boxes": starts every declared box, or stops them all when
    // one is active. Alerts when no box is declared or none connects.
    void ToggleAcquisition();
    void StartBoxThread(CIpicoBox& box);
    // Returns once the box's thread has ended; bounded even when the box is
    // silent or half-open.
    void StopBoxThread(CIpicoBox& box);
    void StopAllBoxes();
    // The box threads' connection reports (reason 0: state changed, 1:
    // reception failed).
    void OnBoxStateChanged(int number, int reason);

    // After the operator confirmed: STOP, SETTIME, START on every connected
    // box.
    void SynchronizeBoxes();
    // "Display boxes clocks": GETTIME to every connected box.
    void RequestBoxTimes();
    // The box menu's "Connect" and "Disconnect" (without its question).
    void ConnectBox(int index);
    void DisconnectBox(int index);
    // The box menu's raw commands ("START", "SETBOUNCE;60"...); not waited for.
    bool SendMenuCommand(int index, const std::string& command);

    EBoxState State(int index) const;
    int DeclaredCount() const;
    bool AnyDeclaredActive() const;
    // Empties every box's repeat-filter memory (reset of the detection list).
    void ClearLastDetections();

private:
    void BoxThread(CIpicoBox& box);
    bool ConnectWithinBudget(CIpicoBox& box, const std::string& label);
    void ReadingLoop(CIpicoBox& box, const std::string& label);
    // Both post to the window thread; the task does nothing once these slots
    // are gone.
    void PostStateChanged(int number, int reason);
    void PostSound(ESound sound);
    // A message box, and the log line with the alert prefix.
    void Alert(const std::string& text);

    CHost& m_host;
    CLog& m_log;
    CSettings& m_settings;
    CBoxProtocol& m_protocol;
    CAcquisitionEvents& m_events;
    std::array<std::unique_ptr<CIpicoBox>, kSlots> m_boxes;
    // Lives exactly as long as these slots: tasks posted by the box threads
    // hold a weak reference to it and check it before they touch anything.
    std::shared_ptr<int> m_liveness = std::make_shared<int>(0);
};

#pragma once

#include "base/CLifetime.h"
#include "base/CMainView.h"
#include "base/ESound.h"
#include "boxes/CBoxConnection.h"
#include "boxes/CBoxProtocol.h"
#include "boxes/CIpicoBox.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class CDetectionSink;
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
    // Every box that acquisition started on has been tried: `started` of them
    // are acquiring (none: the operator was alerted).
    virtual void AcquisitionStartSettled(int started) = 0;
    // A box's connection changed: refresh its status and the controls.
    virtual void BoxStateChanged(int number) = 0;
};

// The main window's four box slots: their configuration, the start and stop
// of acquisition, one reading thread per connected box, and the reconnection
// of a box lost while acquiring.
//
// A box thread alone reads and writes its box: it connects and starts the
// box, reads it, hands each detection line to the detection sink, and serves
// the commands queued for it between two reads (sending each and awaiting its
// response there). What the window must know (connection changes, command
// outcomes, the end of the thread) is posted to the window thread; a box
// thread never waits for it. Everything else here runs on the window thread,
// which never waits on a box but to join a thread that was asked to stop.
class CBoxSlots final : private CBoxConnectionReports {
public:
    static constexpr int kSlots = 4;

    using EBoxState = CMainView::EBoxState;

    CBoxSlots(CHost& host, CLog& log, CSettings& settings, CBoxProtocol& protocol,
              CDetectionSink& sink, CAcquisitionEvents& events);
    // Stops every box thread.
    ~CBoxSlots() override;
    CBoxSlots(const CBoxSlots&) = delete;
    CBoxSlots& operator=(const CBoxSlots&) = delete;

    CIpicoBox& Box(int index) { return *m_boxes.at(index); }
    const CIpicoBox& Box(int index) const { return *m_boxes.at(index); }

    // Reads section "IpicoBoxes" into the four slots and gives each the
    // transport its host calls for (no box thread may run).
    void ChooseTransports();
    // Writes slot `index`'s parameters back to the configuration file.
    void SaveBoxConfiguration(int index);

    // "Connect to boxes": starts a thread on every declared box, which
    // connects and starts its box, or stops them all when one is active.
    // Alerts when no box is declared, or (once every box has been tried) when
    // none could be connected.
    void ToggleAcquisition();
    // A thread that connects the box within GBoxReconnectSeconds, then reads it.
    void StartBoxThread(CIpicoBox& box);
    // Returns once the box's thread has ended; bounded even when the box is
    // silent or half-open.
    void StopBoxThread(CIpicoBox& box);
    void StopAllBoxes();
    // The box threads' connection reports (reason 0: state changed, 1:
    // reception failed). A report with `generation` set is the last one of
    // that thread of the box.
    void OnBoxStateChanged(int number, int reason, int generation = 0);

    // Gives `request` to box slot `index`'s thread. False, with nothing
    // queued and no reply to come, when no thread takes commands for it.
    bool Request(int index, CBoxRequest request);

    // After the operator confirmed: STOP, SETTIME, START on every connected
    // box, box after box, each step started by the outcome of the previous.
    void SynchronizeBoxes();
    // "Display boxes clocks": every connected box's clock (its "Date" line)
    // and its offset from the computer's, measured on the box's thread.
    void RequestBoxTimes();
    // The box menu's "Connect" and "Disconnect" (without its question).
    void ConnectBox(int index);
    void DisconnectBox(int index);
    // The box menu's raw commands ("START", "SETBOUNCE;60"...); not waited
    // for. False when it could not be sent (and that is logged).
    bool SendMenuCommand(int index, const std::string& command);
    // The box menu's "SETTIME": the local clock, timed to reach the box as
    // the second it names starts; not waited for.
    bool SendMenuSetTime(int index);

    EBoxState State(int index) const;
    int DeclaredCount() const;
    bool AnyDeclaredActive() const;
    // Empties every box's repeat-filter memory (reset of the detection list).
    void ClearLastDetections();

private:
    using EConnect = CBoxConnection::EConnect;

    // False when the thread could not be started (logged).
    bool StartThread(CIpicoBox& box, EConnect connect);
    // Request(), or, when no thread takes it, the reply of a command that
    // could not be sent, given at once. False in that case.
    bool RequestOrRefuse(int index, CBoxRequest request);
    // A box thread's report of one box of "Connect to boxes".
    void OnStartTried(int startRound, bool started);
    // Starts step `step` of the synchronisation of box slot `index`, or the
    // next box that is connected once the box's steps are done.
    void SynchronizeStep(int index, int step);
    // CBoxConnectionReports, called by the box threads. All post to the
    // window thread; the task does nothing once these slots are gone.
    void PostStateChanged(int number, int reason, int generation) override;
    void PostStartTried(int startRound, bool started) override;
    void PostSound(ESound sound) override;
    void PostTask(std::function<void()> task) override;
    // A message box, and the log line with the alert prefix.
    void Alert(const std::string& text);

    CHost& m_host;
    CLog& m_log;
    CSettings& m_settings;
    CBoxProtocol& m_protocol;
    CDetectionSink& m_sink;
    CAcquisitionEvents& m_events;
    std::array<std::unique_ptr<CIpicoBox>, kSlots> m_boxes;
    // Tasks posted by the box threads run only while these slots live.
    CLifetime m_lifetime;
    // "Connect to boxes" in progress: its number (a stop makes the reports of
    // an earlier one stale), the boxes still being tried and those started.
    int m_startRound = 0;
    int m_startPending = 0;
    int m_started = 0;
};

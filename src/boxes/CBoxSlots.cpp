#include "boxes/CBoxSlots.h"

#include "base/CHost.h"
#include "base/CLog.h"
#include "base/CSettings.h"
#include "base/CSettingsRegistry.h"

#include <system_error>

namespace {

using Registry = CSettingsRegistry;
namespace Key = Ini::Boxes;
static_assert(Key::kLast - Key::kFirst + 1 == CBoxSlots::kSlots);

}  // namespace

CBoxSlots::CBoxSlots(CHost& host, CLog& log, CSettings& settings, CBoxProtocol& protocol,
                     CDetectionSink& sink, CAcquisitionEvents& events)
    : m_host(host),
      m_log(log),
      m_settings(settings),
      m_protocol(protocol),
      m_sink(sink),
      m_events(events) {
    for (int i = 0; i < kSlots; ++i) {
        m_boxes[i] = std::make_unique<CIpicoBox>(log, settings);
        m_boxes[i]->SetNumber(i + 1);
    }
}

CBoxSlots::~CBoxSlots() {
    // Not StopAllBoxes(): the owner of the events may be half destroyed.
    for (auto& box : m_boxes) StopBoxThread(*box);
}

void CBoxSlots::ChooseTransports() {
    for (int i = 0; i < kSlots; ++i) {
        CIpicoBox& box = *m_boxes[i];
        // Replacing a transport under its reading thread would pull the link
        // from under it.
        StopBoxThread(box);
        const std::string slot = std::to_string(i);
        const std::string host = Registry::Read(Key::BoxHost, slot);
        Registry::Write(Key::BoxHost, host, slot);
        const int port = Registry::Read(Key::BoxPort, slot);
        Registry::Write(Key::BoxPort, port, slot);
        const std::string detectorId = Registry::Read(Key::BoxIdDetector, slot);
        Registry::Write(Key::BoxIdDetector, detectorId, slot);

        box.SetNumber(i + 1);
        if (IsSerialHost(host) != box.Transport().IsSerial())
            box.ReplaceTransport(MakeTransportFor(host, m_log, m_settings));
        box.Transport().SetParameters(detectorId, host, port);
    }
}

void CBoxSlots::SaveBoxConfiguration(int index) {
    std::string detectorId;
    std::string host;
    int port = 0;
    Box(index).Transport().GetParameters(detectorId, host, port);
    const std::string slot = std::to_string(index);
    Registry::Write(Key::BoxHost, host, slot);
    Registry::Write(Key::BoxPort, port, slot);
    Registry::Write(Key::BoxIdDetector, detectorId, slot);
}

void CBoxSlots::PostTask(std::function<void()> task) {
    // The slots may be gone by the time the window thread runs the task.
    m_lifetime.Post(m_host, std::move(task));
}

void CBoxSlots::PostStateChanged(int number, int reason, int generation) {
    PostTask([this, number, reason, generation] { OnBoxStateChanged(number, reason, generation); });
}

void CBoxSlots::PostStartTried(int startRound, bool started) {
    PostTask([this, startRound, started] { OnStartTried(startRound, started); });
}

void CBoxSlots::PostSound(ESound sound) {
    PostTask([this, sound] { m_host.PlaySound(sound); });
}

void CBoxSlots::Alert(const std::string& text) {
    m_log.Log(0, "######## " + text);
    m_host.ShowMessage(text, CHost::EIcon::Exclamation);
}

void CBoxSlots::ToggleAcquisition() {
    if (DeclaredCount() == 0) {
        Alert("No Macsha box has been declared in your configuration !!!");
        return;
    }
    if (AnyDeclaredActive()) {
        StopAllBoxes();
        m_events.AcquisitionStopped();
        return;
    }
    // Each box is connected and started on its own thread, which reports
    // whether it could be; the outcome is known once every box has.
    ++m_startRound;
    m_started = 0;
    m_startPending = DeclaredCount();
    // Before the first thread: a box may send detections while it is started.
    m_events.AcquisitionStarting();
    for (auto& box : m_boxes)
        if (box->Transport().IsDeclared() && !StartThread(*box, EConnect::Once))
            OnStartTried(m_startRound, false);
    for (auto& box : m_boxes) m_events.BoxStateChanged(box->Number());
}

void CBoxSlots::OnStartTried(int startRound, bool started) {
    if (startRound != m_startRound || m_startPending == 0) return;
    if (started) ++m_started;
    if (--m_startPending > 0) return;
    if (m_started == 0)
        Alert("No Macsha box has been successfully initialized in your configuration !!!");
    else
        m_host.PlaySound(ESound::Connected);
    for (auto& box : m_boxes) m_events.BoxStateChanged(box->Number());
    m_events.AcquisitionStartSettled(m_started);
}

void CBoxSlots::StartBoxThread(CIpicoBox& box) { StartThread(box, EConnect::WithinBudget); }

bool CBoxSlots::StartThread(CIpicoBox& box, EConnect connect) {
    CComBox& transport = box.Transport();
    if (box.thread.joinable()) {
        // A thread that still connects or reads keeps its box.
        if (box.threadRunning.load() && transport.IsActive()) return true;
        // Otherwise it is on its way out (its link is gone): bounded.
        box.thread.join();
    }
    box.stopRequested.store(false);
    // Connecting from this moment, not from when the thread gets going: the
    // box shows "Reconnecting..." at once, and a second Connect before the
    // thread runs cannot start a second thread.
    if (!transport.IsConnected()) transport.SetConnecting(true);
    box.threadRunning.store(true);
    box.OpenRequests();
    const int generation = ++box.threadGeneration;
    try {
        box.thread = std::thread([this, &box, connect, generation, round = m_startRound] {
            CBoxConnection(m_log, m_settings, m_protocol, m_sink, *this, box)
                .Run(connect, generation, round);
        });
    } catch (const std::system_error& error) {
        box.CloseRequests();
        box.threadRunning.store(false);
        transport.SetConnecting(false);
        m_log.Log(0,
                  "######## ## " + box.Label() + " : Cannot start the box thread: " + error.what());
        return false;
    }
    return true;
}

void CBoxSlots::StopBoxThread(CIpicoBox& box) {
    CComBox& transport = box.Transport();
    // Whatever the stopped thread still has to report is stale from now on.
    ++box.threadGeneration;
    if (!box.thread.joinable()) {
        // No thread reads it, yet a link left open would keep the box active.
        if (transport.IsConnected()) transport.RequestDisconnect();
        return;
    }
    box.stopRequested.store(true);
    // Wakes a read blocked on the link. A thread still connecting sees the
    // request within its connection time-out.
    if (transport.IsConnected()) transport.RequestDisconnect();
    box.thread.join();
    box.stopRequested.store(false);
}

void CBoxSlots::StopAllBoxes() {
    // A "Connect to boxes" still under way ends here: its reports are stale.
    ++m_startRound;
    m_startPending = 0;
    for (auto& box : m_boxes) StopBoxThread(*box);
    for (auto& box : m_boxes) m_events.BoxStateChanged(box->Number());
}

void CBoxSlots::OnBoxStateChanged(int number, int reason, int generation) {
    if (number < 1 || number > kSlots) return;
    CIpicoBox& box = *m_boxes[number - 1];
    m_events.BoxStateChanged(number);
    // Only the last report of the box's current thread ends it: an earlier
    // one, or one from a thread already stopped or replaced, must not stop a
    // thread that is still connecting or reading.
    if (generation == 0 || generation != box.threadGeneration) return;
    StopBoxThread(box);
    if (reason == 1) {
        m_host.PlaySound(ESound::ReceptionFailed);
        if (m_settings.GBoxReconnectSeconds.load() != 0) {
            m_log.Log(0, "APP FOUND UNEXPECTED CNX ERROR for box " + std::to_string(number) +
                             " and will restart BoxThread");
            StartBoxThread(box);
        }
    }
    m_events.BoxStateChanged(number);
}

void CBoxSlots::ConnectBox(int index) {
    CIpicoBox& box = Box(index);
    if (!box.Transport().IsActive()) StartBoxThread(box);
}

void CBoxSlots::DisconnectBox(int index) { StopBoxThread(Box(index)); }

CBoxSlots::EBoxState CBoxSlots::State(int index) const {
    const CComBox& transport = m_boxes.at(index)->Transport();
    if (!transport.IsDeclared()) return EBoxState::Undefined;
    if (transport.IsConnecting()) return EBoxState::Reconnecting;
    if (transport.IsConnected()) return EBoxState::Connected;
    return EBoxState::NotConnected;
}

int CBoxSlots::DeclaredCount() const {
    int count = 0;
    for (const auto& box : m_boxes)
        if (box->Transport().IsDeclared()) ++count;
    return count;
}

bool CBoxSlots::AnyDeclaredActive() const {
    for (const auto& box : m_boxes) {
        const CComBox& transport = box->Transport();
        if (transport.IsDeclared() && transport.IsActive()) return true;
    }
    return false;
}

void CBoxSlots::ClearLastDetections() {
    for (auto& box : m_boxes) box->LastDetections().Clear();
}

#include "boxes/CBoxSlots.h"

#include "base/CHost.h"
#include "base/CLog.h"
#include "base/CProfile.h"
#include "base/CSettings.h"

#include <system_error>

namespace {

constexpr const char* kBoxSection = "IpicoBoxes";

std::string BoxKey(const char* name, int index) { return name + std::to_string(index); }

}  // namespace

CBoxSlots::CBoxSlots(CHost& host, CLog& log, CSettings& settings, CBoxProtocol& protocol,
                     CAcquisitionEvents& events)
    : m_host(host), m_log(log), m_settings(settings), m_protocol(protocol), m_events(events) {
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
        const std::string host = CProfile::ReadText(kBoxSection, BoxKey("BoxHost", i), "");
        CProfile::WriteText(kBoxSection, BoxKey("BoxHost", i), host);
        const int port = CProfile::ReadInt(kBoxSection, BoxKey("BoxPort", i), 0);
        CProfile::WriteInt(kBoxSection, BoxKey("BoxPort", i), port);
        const std::string detectorId =
            CProfile::ReadText(kBoxSection, BoxKey("BoxIdDetector", i), "31");
        CProfile::WriteText(kBoxSection, BoxKey("BoxIdDetector", i), detectorId);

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
    CProfile::WriteText(kBoxSection, BoxKey("BoxHost", index), host);
    CProfile::WriteInt(kBoxSection, BoxKey("BoxPort", index), port);
    CProfile::WriteText(kBoxSection, BoxKey("BoxIdDetector", index), detectorId);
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
    int initialized = 0;
    for (auto& box : m_boxes)
        if (box->Transport().IsDeclared() && m_protocol.InitializeBox(*box)) ++initialized;
    if (initialized == 0) {
        Alert("No Macsha box has been successfully initialized in your configuration !!!");
        return;
    }
    m_events.AcquisitionStarting();
    for (auto& box : m_boxes)
        if (box->Transport().IsConnected()) StartBoxThread(*box);
    m_host.PlaySound(ESound::Connected);
    for (auto& box : m_boxes) m_events.BoxStateChanged(box->Number());
}

void CBoxSlots::StartBoxThread(CIpicoBox& box) {
    CComBox& transport = box.Transport();
    if (box.thread.joinable()) {
        // A thread that still connects or reads keeps its box.
        if (box.threadRunning.load() && transport.IsActive()) return;
        // Otherwise it is on its way out (its link is gone): bounded.
        box.thread.join();
    }
    box.stopRequested.store(false);
    // Connecting from this moment, not from when the thread gets going: the
    // box shows "Reconnecting..." at once, and a second Connect before the
    // thread runs cannot start a second thread.
    if (!transport.IsConnected()) transport.SetConnecting(true);
    box.threadRunning.store(true);
    try {
        box.thread = std::thread([this, &box] { BoxThread(box); });
    } catch (const std::system_error& error) {
        box.threadRunning.store(false);
        transport.SetConnecting(false);
        m_log.Log(0,
                  "######## ## " + box.Label() + " : Cannot start the box thread: " + error.what());
    }
}

void CBoxSlots::StopBoxThread(CIpicoBox& box) {
    CComBox& transport = box.Transport();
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
    // The request has been served: left set, it would cut short the next
    // response wait on this box (the start of acquisition initialises boxes
    // on this thread).
    box.stopRequested.store(false);
}

void CBoxSlots::StopAllBoxes() {
    for (auto& box : m_boxes) StopBoxThread(*box);
    for (auto& box : m_boxes) m_events.BoxStateChanged(box->Number());
}

void CBoxSlots::OnBoxStateChanged(int number, int reason) {
    if (number < 1 || number > kSlots) return;
    CIpicoBox& box = *m_boxes[number - 1];
    m_events.BoxStateChanged(number);
    if (box.Transport().IsActive()) return;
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

void CBoxSlots::SynchronizeBoxes() {
    for (auto& box : m_boxes) {
        const CComBox& transport = box->Transport();
        if (transport.IsDeclared() && transport.IsConnected())
            m_protocol.SynchronizeBox(*box, m_host.Now());
    }
}

void CBoxSlots::RequestBoxTimes() {
    for (auto& box : m_boxes) {
        if (!box->Transport().IsConnected()) continue;
        const std::string label = box->Label();
        m_log.Log(0, "+ " + label + " : Request for box date and time");
        std::string error;
        if (!m_protocol.SendCommand(*box, static_cast<int>(BoxCommand::GetTime), "", error))
            m_log.Log(0, "## " + label + " : Error sending command: " + error);
    }
}

void CBoxSlots::ConnectBox(int index) {
    CIpicoBox& box = Box(index);
    if (!box.Transport().IsActive()) StartBoxThread(box);
}

void CBoxSlots::DisconnectBox(int index) { StopBoxThread(Box(index)); }

bool CBoxSlots::SendMenuCommand(int index, const std::string& command) {
    std::string error;
    if (m_protocol.SendRawCommand(Box(index), command, error)) return true;
    m_log.Log(0, "Error sending command [" + command + "]: " + error);
    return false;
}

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

#include "boxes/CIpicoBox.h"

#include "boxes/CTcpComBox.h"

CIpicoBox::CIpicoBox(CLog& log, const CSettings& settings)
    : m_log(log), m_settings(settings), m_transport(std::make_unique<CTcpComBox>(log, settings)) {}

CIpicoBox::~CIpicoBox() {
    // The slots join every thread before their boxes go; this only keeps a
    // forgotten thread from taking the whole program down with std::terminate.
    if (thread.joinable()) {
        stopRequested.store(true);
        m_transport->RequestDisconnect();
        thread.join();
    }
    m_transport->Close();
    m_lastDetections.Clear();
}

void CIpicoBox::ReplaceTransport(std::unique_ptr<CComBox> transport) {
    if (!transport) return;
    m_transport->Close();
    m_transport = std::move(transport);
}

std::string CIpicoBox::Label() const {
    return "Box " + std::to_string(m_number) + " " + m_transport->GetLabel();
}

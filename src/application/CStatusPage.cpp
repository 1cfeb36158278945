#include "application/CStatusPage.h"

#include "base/CLog.h"
#include "base/CProfile.h"
#include "statuspage/CHostAllowList.h"
#include "statuspage/CStatusJson.h"
#include "statuspage/CStatusMetrics.h"
#include "statuspage/CStatusSource.h"

void CStatusPage::Start(int portOverride) {
    const int stored = CProfile::ReadInt("StatusPage", "Port", 0);
    const std::string address = CProfile::ReadText("StatusPage", "Address", kDefaultAddress);
    const std::string hosts = CProfile::ReadText("StatusPage", "Hosts", "");
    CProfile::WriteInt("StatusPage", "Port", stored);
    CProfile::WriteText("StatusPage", "Address", address);
    CProfile::WriteText("StatusPage", "Hosts", hosts);

    const int port = portOverride >= 0 ? portOverride : stored;
    if (portOverride < 0 && stored == 0) return;  // off unless asked for
    if (port < 0 || port > 65535) {
        m_log.LogF(0, "## Status page not served: port %d is out of range", port);
        return;
    }
    std::string error;
    if (!m_server.Start(address, port, error, SplitHostNames(hosts))) {
        m_log.Log(0, "## Status page not served: " + error);
        return;
    }
    m_address = m_server.Url();
    m_log.Log(0, "+ Status page served at " + m_address);
    Publish();
}

void CStatusPage::Stop() {
    m_server.Stop();
    m_address.clear();
}

std::string CStatusPage::Address() const { return m_address; }

void CStatusPage::Publish() {
    if (!m_server.IsServing()) return;
    const CStatusSnapshot snapshot = m_source.StatusSnapshot();
    m_server.Publish(StatusJson(snapshot));
    m_server.PublishMetrics(StatusMetrics(snapshot));
}

/*
 * Runs the status page from the settings and the command line: Start serves it, the window's timer
 * calls Publish, and Stop ends it.
 */
#include "application/CStatusPage.h"

#include "base/CLog.h"
#include "base/CSettingsRegistry.h"
#include "statuspage/CHostAllowList.h"
#include "statuspage/CStatusJson.h"
#include "statuspage/CStatusMetrics.h"
#include "statuspage/CStatusSource.h"

void CStatusPage::Start(int portOverride) {
    namespace Key = Ini::StatusPage;
    const int stored = CSettingsRegistry::Read(Key::Port);
    const std::string address = CSettingsRegistry::Read(Key::Address);
    const std::string hosts = CSettingsRegistry::Read(Key::Hosts);
    // The keys are written back before any check can return, so they are written even when the
    // page stays off.
    CSettingsRegistry::Write(Key::Port, stored);
    CSettingsRegistry::Write(Key::Address, address);
    CSettingsRegistry::Write(Key::Hosts, hosts);

    // Some examples: an override of -1 with a stored 0 leaves the page off, an override of 0
    // serves on any free port, and a stored 8080 without an override serves on 8080.
    const int port = portOverride >= 0 ? portOverride : stored;
    if (portOverride < 0 && stored == 0) return;  // off unless asked for
    // This catches a stored or given value such as 70000 or -5.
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
    // Publishing at once gives the page a document before the first timer tick.
    Publish();
}

void CStatusPage::Stop() {
    m_server.Stop();
    m_address.clear();
}

std::string CStatusPage::Address() const { return m_address; }

void CStatusPage::Publish() {
    if (!m_server.IsServing()) return;
    // One snapshot feeds both documents, so the JSON and the metrics agree.
    const CStatusSnapshot snapshot = m_source.StatusSnapshot();
    m_server.Publish(StatusJson(snapshot));
    m_server.PublishMetrics(StatusMetrics(snapshot));
}

#pragma once

#include "statuspage/CStatusPageServer.h"

#include <string>

class CLog;
class CStatusSource;

// The live status page as the core runs it: reads section "StatusPage"
// (Port, the command line's port winning; Address; Hosts, the further names
// the page answers under), serves the page, and on the window's timer
// publishes the snapshot its source gives of what the main window shows, as
// /status.json and as Prometheus metrics. It knows the program only through
// that source and the log. Window thread only;
// the server's threads see nothing but the published document.
class CStatusPage final {
public:
    static constexpr int kPublishPeriodMs = 500;

    CStatusPage(CStatusSource& source, CLog& log) : m_source(source), m_log(log) {}

    // Reads and writes back the settings, then serves when a port is set
    // (`portOverride` >= 0 replaces the stored port, 0 then meaning any free
    // port). Logs where the page is served, or why it cannot be.
    void Start(int portOverride);
    void Stop();
    // "http://ADDRESS:PORT/" (an IPv6 address in brackets), or empty when
    // the page is off.
    std::string Address() const;

    // Takes the source's snapshot and hands both its documents to the server;
    // nothing while the page is off.
    void Publish();

private:
    CStatusSource& m_source;
    CLog& m_log;
    CStatusPageServer m_server;
    std::string m_address;
};

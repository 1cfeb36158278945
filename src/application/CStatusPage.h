#pragma once

#include "application/CBoxReadRates.h"
#include "statuspage/CStatusPageServer.h"
#include "statuspage/CStatusSnapshot.h"

#include <string>

class CTarvexCore;

// The live status page as the core runs it: reads section "StatusPage"
// (Port, the command line's port winning; Address; Hosts, the further names
// the page answers under), serves the page, and on the window's timer
// publishes a snapshot of what the main window shows. Window thread only; the
// server's threads see nothing but the published document.
class CStatusPage final {
public:
    static constexpr int kPublishPeriodMs = 500;

    explicit CStatusPage(CTarvexCore& core) : m_core(core) {}

    // Reads and writes back the settings, then serves when a port is set
    // (`portOverride` >= 0 replaces the stored port, 0 then meaning any free
    // port). Logs where the page is served, or why it cannot be.
    void Start(int portOverride);
    void Stop();
    // "http://ADDRESS:PORT/" (an IPv6 address in brackets), or empty when
    // the page is off.
    std::string Address() const;

    // Takes the snapshot and hands it to the server.
    void Publish();
    CStatusSnapshot Snapshot();

private:
    CTarvexCore& m_core;
    CStatusPageServer m_server;
    CBoxReadRates m_rates;
    std::string m_address;
};

#pragma once

#include "application/CBoxReadRates.h"
#include "statuspage/CStatusPageServer.h"
#include "statuspage/CStatusSnapshot.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>

class CTarvexCore;

// The live status page as the core runs it: reads section "StatusPage"
// (Port, the command line's port winning; Address; Hosts, the further names
// the page answers under), serves the page, and on the window's timer
// publishes a snapshot of what the main window shows, as /status.json and as
// Prometheus metrics. Window thread only; the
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

    // Takes the snapshot and hands both its documents to the server.
    void Publish();
    CStatusSnapshot Snapshot();

private:
    CTarvexCore& m_core;
    CStatusPageServer m_server;
    CBoxReadRates m_rates;
    // Each box's count at the previous snapshot and when it last grew.
    struct CLastGrowth {
        long long count = 0;
        std::optional<std::chrono::system_clock::time_point> when;
    };
    std::array<CLastGrowth, CStatusSnapshot::kBoxes> m_lastGrowth;
    std::string m_address;
};

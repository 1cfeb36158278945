#pragma once

// The core's timers, as the host starts, stops and fires them.
enum class ETimer {
    // The event-day check.
    DayCheck,
    // Collects what the worker threads queued for the window.
    Tick,
    // Publishes the status page's snapshot.
    StatusPage,
    // The background export of the detection file.
    ExportBackground,
    // Keeps the race-software link alive.
    Ping,
    // Once, shortly after the link came up: its start-up requests.
    StartupRequests,
    // Once, after the last awaited answer: closes the link that was cut off.
    CutOff,
    // Once, shortly after a change: refreshes the counter and box states.
    Refresh,
};

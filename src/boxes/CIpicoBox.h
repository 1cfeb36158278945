#pragma once

#include "boxes/CBoxClockProbe.h"
#include "boxes/CBoxRequest.h"
#include "boxes/CComBox.h"
#include "detections/CLastBoxDetectionList.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// One of the four box slots: the configuration of one Macsha box, its
// transport, the repeat filter's memory, and what its thread and the window
// thread share: flags and the box thread's command queue.
class CIpicoBox final {
public:
    CIpicoBox(CLog& log, const CSettings& settings);
    ~CIpicoBox();
    CIpicoBox(const CIpicoBox&) = delete;
    CIpicoBox& operator=(const CIpicoBox&) = delete;

    int Number() const { return m_number; }
    void SetNumber(int number) { m_number = number; }

    // Never null. Replaced only while no thread of the box runs.
    CComBox& Transport() { return *m_transport; }
    const CComBox& Transport() const { return *m_transport; }
    void ReplaceTransport(std::unique_ptr<CComBox> transport);

    CLastBoxDetectionList& LastDetections() { return m_lastDetections; }

    // "Box %d %s": the number and the transport's label.
    std::string Label() const;

    // Asks the box thread to end.
    std::atomic<bool> stopRequested{false};
    // Set by the box thread at its start, cleared as its last act.
    std::atomic<bool> threadRunning{false};
    // Detections this box recorded since start, for the status page.
    std::atomic<long long> recordedDetections{0};
    // The box thread; joined by CBoxSlots::StopBoxThread.
    std::thread thread;
    // Counts the threads started for this box, so that the window thread can
    // tell the report of a thread it has already replaced. Window thread only.
    int threadGeneration = 0;

    // The last measurement of the box's clock, written by the box thread and
    // read by the window thread: the offset (none until one succeeded; a
    // failed one keeps the last), when it was found ("hh:mm:ss" local), and
    // whether it is past GClockWarnMs.
    struct CClockState {
        std::optional<CClockOffset> offset;
        std::string checked;
        bool beyondLimit = false;
    };
    CClockState ClockState() const;
    void SetClockState(CClockState state);

    // The commands for the box thread, which takes them between two reads.
    // QueueRequest() takes `request` only while the thread takes commands
    // (from OpenRequests() to CloseRequests()); false, `request` untouched,
    // otherwise.
    bool QueueRequest(CBoxRequest& request);
    bool HasRequest() const { return m_requestCount.load() > 0; }
    bool TakeRequest(CBoxRequest& request);
    void OpenRequests();
    // Refuses new commands and hands back those that were never taken.
    std::deque<CBoxRequest> CloseRequests();

private:
    CLog& m_log;
    const CSettings& m_settings;
    CLastBoxDetectionList m_lastDetections;
    int m_number = 0;
    std::unique_ptr<CComBox> m_transport;
    mutable std::mutex m_clockMutex;
    CClockState m_clockState;
    std::mutex m_requestMutex;
    std::deque<CBoxRequest> m_requests;
    bool m_acceptingRequests = false;
    std::atomic<int> m_requestCount{0};
};

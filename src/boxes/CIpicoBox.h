#pragma once

#include "boxes/CComBox.h"
#include "detections/CLastBoxDetectionList.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// One of the four box slots: the configuration of one Macsha box, its
// transport, the repeat filter's memory and the flags that its thread and
// the window thread share.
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

    // Asks the box thread (and a running response wait) to end.
    std::atomic<bool> stopRequested{false};
    // Set while a command waits for its response: the box thread does not
    // read then.
    std::atomic<bool> waitingForResponse{false};
    // Set by the box thread at its start, cleared as its last act.
    std::atomic<bool> threadRunning{false};
    // Held by whichever thread reads the box (the box thread for one pass of
    // its loop, a response wait for its whole wait), so that two threads never
    // take lines from one box at once.
    std::mutex readerMutex;
    // Detections this box recorded since start, for the status page.
    std::atomic<long long> recordedDetections{0};
    // The box thread; joined by CBoxSlots::StopBoxThread.
    std::thread thread;

private:
    CLog& m_log;
    const CSettings& m_settings;
    CLastBoxDetectionList m_lastDetections;
    int m_number = 0;
    std::unique_ptr<CComBox> m_transport;
};

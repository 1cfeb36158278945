#pragma once

// What the protocol and slot tests run against: a real detection processor
// over a real detection list, a log file, the box slots on a scripted host,
// and, for the threaded suites, a simulated box on loopback.
#include "CBoxSimulator.h"
#include "boxes/CBoxProtocol.h"
#include "boxes/CBoxSlots.h"
#include "boxes/CIpicoBox.h"
#include "chiptable/CChipTable.h"
#include "base/CDayStamps.h"
#include "base/CLog.h"
#include "base/CProfile.h"
#include "base/CSettings.h"
#include "detections/CDetectionList.h"
#include "detections/CDetectionProcessor.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Counts what detection processing sets going; box threads call it.
class CCountingOutput final : public CDetectionOutput, public CDetectionForwarder {
public:
    void ForwardDetection(const CKepResult&, const CIncomingLine&) override {}
    void DetectionCountChanged() override {}
    void PlayDetectionSound() override {}
    void AddDetectionRow(const CKepResult&, std::string_view displayLine, const CChrono&) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_rows.emplace_back(displayLine);
    }
    std::vector<std::string> Rows() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_rows;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_rows;
};

// The main window's side of the slots; window thread only.
class CRecordingEvents final : public CAcquisitionEvents {
public:
    void AcquisitionStarting() override { ++starting; }
    void AcquisitionStopped() override { ++stopped; }
    void AcquisitionStartSettled(int started) override { settled.push_back(started); }
    void BoxStateChanged(int number) override { changed.push_back(number); }

    int starting = 0;
    int stopped = 0;
    std::vector<int> settled;
    std::vector<int> changed;
};

class CBoxTestBench : public ::testing::Test {
protected:
    CBoxTestBench()
        : log(dir.File("Tarvex.log"), [] { return std::chrono::system_clock::now(); }),
          list(log),
          processor(list, chips, dayStamps, settings, log, output, output),
          protocol(log, settings, processor),
          m_previousProfile(CProfile::ProfileFile()) {
        CProfile::SetProfileFile(dir.File("Tarvex.ini"));
        dayStamps.Compute(std::chrono::system_clock::now(), 0);
        log.SetLevel(100);
        settings.GMacshaBeepDetections = false;
        slots = std::make_unique<CBoxSlots>(host, log, settings, protocol, processor, events);
        // From the empty configuration: no slot left on a default endpoint
        // that some other program on this machine may be listening on.
        slots->ChooseTransports();
    }
    ~CBoxTestBench() override {
        slots.reset();
        simulator.reset();
        CProfile::SetProfileFile(m_previousProfile);
    }

    // Starts the simulated box; its port is then the one to declare.
    void StartSimulator() {
        CBoxSimulator::COptions options;
        simulator = std::make_unique<CBoxSimulator>(options);
        // Pushing would otherwise stream detections without end. One empty
        // line is the quietest stream there is: readers skip empty lines.
        CBoxSimulator::CStream quiet;
        quiet.scriptLines = {""};
        simulator->SetStream(quiet);
        std::string error;
        ASSERT_TRUE(simulator->Start(error)) << error;
    }
    // Points slot `index` at the simulator (or at `port`), without connecting.
    void Declare(int index, int port = 0) {
        slots->Box(index).Transport().SetParameters("3" + std::to_string(index + 1), "127.0.0.1",
                                                    port != 0 ? port : simulator->Port());
    }

    // The log file's entries, without their timestamps.
    std::vector<std::string> LogEntries() const {
        std::vector<std::string> entries;
        std::istringstream in(ReadWholeFile(log.FilePath()));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t separator = line.find(" : ");
            entries.push_back(separator == std::string::npos ? line : line.substr(separator + 3));
        }
        return entries;
    }
    int CountLog(const std::string& entry) const {
        const auto entries = LogEntries();
        return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
    }
    // Entries that contain `part`.
    int CountLogContaining(const std::string& part) const {
        int count = 0;
        for (const auto& entry : LogEntries())
            if (entry.find(part) != std::string::npos) ++count;
        return count;
    }

    // Polls `predicate` on this thread (it may run posted tasks) for at most
    // `timeout`.
    template <class TPredicate>
    static bool Eventually(TPredicate predicate,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!predicate()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // "Box 1 [...]" label of slot `index`.
    std::string Label(int index) { return slots->Box(index).Label(); }

    CTempDir dir;
    CLog log;
    CSettings settings;
    CDetectionList list;
    CChipTable chips;
    CDayStamps dayStamps;
    CCountingOutput output;
    CDetectionProcessor processor;
    CBoxProtocol protocol;
    CScriptedHost host;
    CRecordingEvents events;
    // Declared before the slots so that the box threads end before it does.
    std::unique_ptr<CBoxSimulator> simulator;
    std::unique_ptr<CBoxSlots> slots;

private:
    std::string m_previousProfile;
};

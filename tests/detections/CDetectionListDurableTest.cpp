// The incoming file synced to the disk in groups, and a file left with a cut
// last line by a crash.
#include "base/CLog.h"
#include "detections/CDetectionList.h"
#include "detections/IncomingFileCheck.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kBound = std::chrono::seconds(10);

std::string Line(int sequence) {
    return std::to_string(sequence) + "\tD1\t" + std::to_string(100 + sequence) +
           "\t1\t09:00:00.00\t1\r\n";
}

// Counts the syncs and the file size each saw; the first one is held until
// Release(), so that lines are added while it runs.
class CSyncRecorder {
public:
    int Sync(int fd) {
        struct stat status {};
        ::fstat(fd, &status);
        std::unique_lock lock(m_mutex);
        sizes.push_back(status.st_size);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        return 0;
    }
    bool WaitForCalls(size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kBound, [&] { return sizes.size() >= count; });
    }
    void Release() {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    size_t Calls() {
        const std::lock_guard lock(m_mutex);
        return sizes.size();
    }

    std::vector<off_t> sizes;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

class DetectionListDurableTest : public ::testing::Test {
protected:
    DetectionListDurableTest() : log(dir.File("Tarvex.log"), [this] { return host.Now(); }) {
        list.emplace(log);
        list->SetFileSyncer([this](int fd) { return syncs.Sync(fd); });
    }

    void Add(int sequence) {
        list->Add(std::to_string(100 + sequence), "D1", CChrono(), CChrono(9 * 3600, 0), false,
                  true);
    }
    std::string LogText() const { return ReadWholeFile(log.FilePath()); }

    CTempDir dir;
    CScriptedHost host;
    CLog log;
    CSyncRecorder syncs;
    std::optional<CDetectionList> list;
};

// Lines added while a sync runs wait for one more sync, which covers them all;
// nothing is left unsynced when the list goes.
TEST_F(DetectionListDurableTest, LinesAddedDuringASyncShareTheNextOne) {
    const std::string path = dir.File("incoming.dat");
    list->OpenIncomingFile(path);
    Add(1);
    ASSERT_TRUE(syncs.WaitForCalls(1));
    constexpr int kBatch = 1000;
    for (int i = 2; i <= kBatch; ++i) Add(i);
    syncs.Release();
    ASSERT_TRUE(syncs.WaitForCalls(2));
    list->CloseIncomingFile();
    list.reset();

    const std::string file = ReadWholeFile(path);
    EXPECT_EQ(syncs.Calls(), 2u);
    EXPECT_EQ(syncs.sizes[0], static_cast<off_t>(Line(1).size()));
    EXPECT_EQ(syncs.sizes[1], static_cast<off_t>(file.size()));
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), kBatch);
}

// Lines written in the last group before the list goes are synced as it goes;
// not durable, the file is never synced.
TEST_F(DetectionListDurableTest, TheLastGroupIsSyncedOnlyWhenDurable) {
    for (const bool durable : {true, false}) {
        SCOPED_TRACE(durable ? "durable" : "not durable");
        CSyncRecorder recorder;
        recorder.Release();
        std::optional<CDetectionList> other(std::in_place, log);
        other->SetFileSyncer([&recorder](int fd) { return recorder.Sync(fd); });
        other->SetDurable(durable);
        const std::string path = dir.File(durable ? "durable.dat" : "plain.dat");
        other->OpenIncomingFile(path);
        for (int i = 1; i <= 3; ++i)
            other->Add("7", "D1", CChrono(), CChrono(9 * 3600, 0), false, true);
        other->CloseIncomingFile();
        other.reset();
        if (durable) {
            ASSERT_GE(recorder.Calls(), 1u);
            EXPECT_EQ(recorder.sizes.back(), static_cast<off_t>(ReadWholeFile(path).size()));
        } else {
            EXPECT_EQ(recorder.Calls(), 0u);
        }
    }
}

// A file left by an earlier run: a cut last line is noted with the lines the
// file holds and ended, so the next detection keeps a line of its own; the
// lines already there stay as they are.
TEST_F(DetectionListDurableTest, ACutLastLineIsNotedAndEnded) {
    const std::string whole = Line(1) + Line(2);
    struct CCase {
        std::string before;
        std::string noted;  // empty: nothing in the log
    };
    const std::vector<CCase> cases = {
        {"", ""},
        {whole, ""},
        {whole + "3\tD1\t1", "it holds 2 whole lines and the start of one"},
        {"1\tD", "it holds 0 whole lines and the start of one"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        syncs.Release();
        const std::string path = dir.File("earlier-" + std::to_string(i) + ".dat");
        std::ofstream(path, std::ios::binary) << cases[i].before;
        const std::string logBefore = LogText();
        list->Clear();
        list->OpenIncomingFile(path);
        Add(1);
        list->CloseIncomingFile();

        const std::string logged = LogText().substr(logBefore.size());
        const bool cut = !cases[i].noted.empty();
        EXPECT_EQ(logged.find("ends with a cut line") != std::string::npos, cut) << logged;
        if (cut) {
            EXPECT_NE(logged.find(cases[i].noted), std::string::npos) << logged;
        }
        EXPECT_EQ(ReadWholeFile(path), cases[i].before + (cut ? "\r\n" : "") + Line(1));
    }
}

// At start-up the latest file of an earlier run is checked, the one just made
// for this run and older ones are not, and none is changed.
TEST_F(DetectionListDurableTest, TheLatestEarlierFileIsNotedWhenCut) {
    const std::string cut = Line(1) + Line(2) + "3\tD1";
    const std::string whole = Line(1);
    struct CCase {
        std::vector<std::pair<std::string, std::string>> files;  // name, content
        std::string noted;  // the file named in the log; empty: none
    };
    const std::vector<CCase> cases = {
        {{}, ""},
        {{{"Tarvex-20261201-100000.dat", whole}}, ""},
        {{{"Tarvex-20261201-100000.dat", whole}, {"Tarvex-20261202-080000.dat", cut}},
         "Tarvex-20261202-080000.dat ends with a cut line: it holds 2 whole lines"},
        // An older cut file was noted at the start after it.
        {{{"Tarvex-20261201-100000.dat", cut}, {"Tarvex-20261202-080000.dat", whole}}, ""},
        // This run's own file, and files that are no incoming files, are left out.
        {{{"Tarvex-20261203-090000.dat", cut}, {"Tarvex-20261204.dat", cut}, {"other.dat", cut}},
         ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const std::string folder = dir.File("logs-" + std::to_string(i));
        std::filesystem::create_directory(folder);
        for (const auto& [name, content] : cases[i].files)
            std::ofstream(folder + "/" + name, std::ios::binary) << content;
        const std::string logBefore = LogText();
        NoteCutPreviousIncomingFile(folder, folder + "/Tarvex-20261203-090000.dat", log);
        const std::string logged = LogText().substr(logBefore.size());
        if (cases[i].noted.empty()) {
            EXPECT_EQ(logged.find("cut line"), std::string::npos) << logged;
        } else {
            EXPECT_NE(logged.find(cases[i].noted), std::string::npos) << logged;
        }
        for (const auto& [name, content] : cases[i].files)
            EXPECT_EQ(ReadWholeFile(folder + "/" + name), content) << name;
    }
}

}  // namespace

// The lag the metrics show: how long the oldest line not on the disk yet has
// waited, from its write until its sync ends; zero once synced.
TEST_F(DetectionListDurableTest, SyncLagThreadedIsTheAgeOfTheOldestLineNotSyncedYet) {
    using namespace std::chrono_literals;
    list->OpenIncomingFile(dir.File("incoming.dat"));
    EXPECT_EQ(list->IncomingSyncLag(), 0s) << "nothing written";
    const auto beforeWrite = std::chrono::steady_clock::now();
    Add(1);
    ASSERT_TRUE(syncs.WaitForCalls(1));  // held until released
    std::this_thread::sleep_for(100ms);
    Add(2);  // a later line does not make the wait look shorter
    const auto lag = list->IncomingSyncLag();
    EXPECT_GE(lag, 100ms);
    EXPECT_LE(lag, std::chrono::steady_clock::now() - beforeWrite);

    syncs.Release();
    ASSERT_TRUE(syncs.WaitForCalls(2));
    // Zero once the second sync has returned.
    EXPECT_TRUE(WaitUntil([&] { return list->IncomingSyncLag() == 0s; }));
}

#include "base/CLog.h"
#include "detections/CDetectionList.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Box threads record while the window thread counts and walks: the incoming
// file must hold every line whole, numbered in file order, and the list must
// never be seen half-updated.
TEST(DetectionListThreaded, ConcurrentAddsKeepFileAndListInOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 10000;
    CTempDir dir;
    CScriptedHost host;
    CLog log(dir.File("Tarvex.log"), [&host] { return host.Now(); });
    CDetectionList list(log);
    const std::string path = dir.File("in.dat");
    list.OpenIncomingFile(path);

    std::atomic<bool> adding{true};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        int lastTotal = 0;
        while (adding.load()) {
            const int count = list.Count();
            const int total = list.TotalCount();
            int walked = 0;
            list.Walk([&walked](const CKepResult&) { ++walked; });
            if (count > total || walked < total || total < lastTotal) ++badReads;
            lastTotal = total;
            // A walk holds the lock for the whole list; back to back they
            // would starve the writers rather than race with them.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::thread> boxes;
    for (int t = 0; t < kThreads; ++t) {
        boxes.emplace_back([&list, t] {
            for (int i = 0; i < kPerThread; ++i)
                list.Add(std::to_string(t) + "-" + std::to_string(i), "Box " + std::to_string(t),
                         CChrono(), CChrono(36000 + i, 0), false, true);
        });
    }
    for (std::thread& box : boxes) box.join();
    adding.store(false);
    reader.join();

    EXPECT_EQ(badReads.load(), 0);
    ASSERT_EQ(list.Count(), kThreads * kPerThread);
    std::set<uint32_t> identifiers;
    list.Walk([&identifiers](const CKepResult& r) { identifiers.insert(r.identifier); });
    EXPECT_EQ(identifiers.size(), static_cast<size_t>(kThreads * kPerThread));

    // Every line whole, numbered 1, 2, 3... in file order, and each thread's
    // detections in the order it recorded them.
    const std::string content = ReadWholeFile(path);
    std::vector<int> nextOfThread(kThreads, 0);
    int expectedSequence = 1;
    size_t start = 0;
    while (start < content.size()) {
        const size_t end = content.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "torn last line";
        const std::string line = content.substr(start, end - start);
        start = end + 2;
        int sequence = 0, thread = 0, index = 0, box = 0, one = 0, hours = 0, minutes = 0,
            seconds = 0, hundredths = 0, kind = 0;
        ASSERT_EQ(
            std::sscanf(line.c_str(), "%d\t%*s %d\t%d-%d\t%d\t%d:%d:%d.%d\t%d", &sequence, &box,
                        &thread, &index, &one, &hours, &minutes, &seconds, &hundredths, &kind),
            10)
            << line;
        ASSERT_EQ(sequence, expectedSequence++) << line;
        ASSERT_EQ(box, thread) << line;
        ASSERT_GE(thread, 0);
        ASSERT_LT(thread, kThreads);
        ASSERT_EQ(index, nextOfThread[thread]++) << line;
        ASSERT_EQ(one, 1);
        ASSERT_EQ(kind, 1);
        ASSERT_EQ(hundredths, 0);
        ASSERT_EQ(hours * 3600 + minutes * 60 + seconds, 36000 + index) << line;
    }
    EXPECT_EQ(expectedSequence - 1, kThreads * kPerThread);
}

}  // namespace

// The console's output under a flood: what a batch (a tick of the window
// thread) prints leaves in one write, one line per event, in order.
#include "console/ConsoleOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each write() into a packet socket arrives as one packet: the packets count
// the writes.
std::vector<std::string> WritesOf(const std::function<void(CConsoleOutput&)>& print) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    std::FILE* out = ::fdopen(fds[1], "w");
    {
        CConsoleOutput output(out);
        print(output);
        output.Finish();
    }
    std::fclose(out);
    std::vector<std::string> writes;
    char packet[256 * 1024];
    for (ssize_t n; (n = ::recv(fds[0], packet, sizeof packet, 0)) > 0;)
        writes.emplace_back(packet, static_cast<size_t>(n));
    ::close(fds[0]);
    return writes;
}

std::string Row(int number) { return "[Detections] row " + std::to_string(number) + "\n"; }

TEST(ConsoleOutputBatch, ABatchLeavesInOneWriteInOrder) {
    constexpr int kRows = 1000;  // some 24 kB, below what a batch holds back
    std::string expected;
    for (int i = 1; i <= kRows; ++i) expected += Row(i);

    const std::vector<std::string> writes = WritesOf([&](CConsoleOutput& output) {
        {
            const CConsoleOutput::CBatch batch(output);
            for (int i = 1; i <= kRows; ++i) output.Write(Row(i), true);
        }
        // Written after the batch ended: it follows it, in the same write or
        // the next.
        output.Write("[Count] 1000\n", false);
    });
    ASSERT_FALSE(writes.empty());
    EXPECT_TRUE(writes[0].starts_with(expected)) << writes[0].size() << " bytes in the first write";
    std::string all;
    for (const std::string& write : writes) all += write;
    EXPECT_TRUE(all == expected + "[Count] 1000\n");
}

// A batch past what is held back is written while it is still open, so that
// holding the output never fills the buffer and drops rows.
TEST(ConsoleOutputBatch, ALargeBatchIsWrittenBeforeItEnds) {
    std::string expected;
    for (int i = 1; expected.size() <= 2 * CConsoleOutput::kHeldWriteBytes; ++i) expected += Row(i);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::FILE* out = ::fdopen(fds[1], "w");
    std::mutex mutex;
    std::condition_variable grown;
    std::string got;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
            const std::lock_guard lock(mutex);
            got.append(buffer, static_cast<size_t>(n));
            grown.notify_all();
        }
    });
    bool writtenWhileHeld = false;
    {
        CConsoleOutput output(out);
        {
            const CConsoleOutput::CBatch batch(output);
            size_t start = 0;
            for (size_t end; (end = expected.find('\n', start)) != std::string::npos;
                 start = end + 1)
                output.Write(expected.substr(start, end + 1 - start), true);
            std::unique_lock lock(mutex);
            writtenWhileHeld = grown.wait_for(lock, std::chrono::seconds(10), [&] {
                return got.size() >= CConsoleOutput::kHeldWriteBytes;
            });
        }
        output.Finish();
    }
    std::fclose(out);
    reader.join();
    ::close(fds[0]);
    EXPECT_TRUE(writtenWhileHeld);
    EXPECT_TRUE(got == expected) << got.size() << " bytes of " << expected.size();
}

}  // namespace

// The transports used from several threads at once, as the box thread, the
// window thread and a command waiting for its response use them.

#include "TransportTestPeers.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

using namespace transport_test;

namespace {

// Whether thread `tid` of this process sleeps in the kernel.
bool IsSleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string all;
    std::getline(stat, all);
    const size_t name = all.rfind(')');
    return name != std::string::npos && name + 2 < all.size() && all[name + 2] == 'S';
}

template <typename TPeer>
class TransportThreadedTest : public ::testing::Test {
protected:
    void SetUp() override {
        box = peer.MakeTransport(log.Log(), settings);
        std::string error;
        ASSERT_TRUE(peer.Connect(*box, error)) << error;
    }

    // Runs `call` on a thread of its own and, once that thread is blocked
    // inside it, closes the transport from another. The call must come back
    // with a failure, and soon: a box thread that does not is a window that
    // cannot disconnect its box.
    void ExpectCloseEnds(const std::function<int()>& call, bool requestDisconnect) {
        std::atomic<pid_t> tid{0};
        auto result = std::async(std::launch::async, [&] {
            tid.store(gettid());
            return call();
        });
        WaitUntil([&tid] { return tid.load() != 0 && IsSleeping(tid.load()); },
                  std::chrono::milliseconds(kPatienceMs));
        // Even now the call must not have ended: it has nothing to end on.
        EXPECT_EQ(result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

        auto closed = std::async(std::launch::async, [&] {
            const bool done = requestDisconnect ? box->RequestDisconnect() : box->Close();
            return done && !box->IsConnected();
        });
        const auto patience = std::chrono::milliseconds(kPatienceMs);
        if (closed.wait_for(patience) != std::future_status::ready ||
            result.wait_for(patience) != std::future_status::ready) {
            ADD_FAILURE() << "Close() and the call it should end are still running";
            peer.Hang(true);  // ends them another way, so that the test can end
            return;
        }
        EXPECT_TRUE(closed.get());
        EXPECT_LT(result.get(), 0);
        EXPECT_EQ(box->IsClosing(), requestDisconnect);
    }

    CTestLog log;
    CSettings settings;
    TPeer peer;
    std::unique_ptr<CComBox> box;
};

TYPED_TEST_SUITE(TransportThreadedTest, Peers, PeerNames);

TYPED_TEST(TransportThreadedTest, RequestDisconnectEndsAReadWaitingForTheRestOfALine) {
    ASSERT_TRUE(this->peer.Send("12;34;"));
    std::string line;
    this->ExpectCloseEnds([&] { return this->box->ReadLine(line); }, true);
}

TYPED_TEST(TransportThreadedTest, CloseEndsALongWaitForData) {
    this->ExpectCloseEnds([&] { return this->box->WaitForData(60 * 1000); }, false);
}

TYPED_TEST(TransportThreadedTest, CloseEndsAWriteToABoxThatStoppedReading) {
    const std::string flood(16 * 1024 * 1024, 'x');
    this->ExpectCloseEnds(
        [&] { return this->box->Write(flood.data(), static_cast<int>(flood.size())); }, false);
}

// More than the link holds at once: the write must go on after partial
// writes until everything is out, in order.
TYPED_TEST(TransportThreadedTest, BigWriteArrivesWholeWhileTheBoxReadsSlowly) {
    std::string bytes(8 * 1024 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 23);
    auto written = std::async(std::launch::async, [&] {
        return this->box->Write(bytes.data(), static_cast<int>(bytes.size()));
    });
    const std::string received = this->peer.Receive(bytes.size());
    EXPECT_EQ(written.get(), static_cast<int>(bytes.size()));
    EXPECT_TRUE(received == bytes) << "received " << received.size() << " bytes, not the same";
}

// A box sending garbage without line feeds: the transport keeps the first
// part as a line and drops the rest, however much of it comes.
TYPED_TEST(TransportThreadedTest, EndlessLineIsDroppedUpToItsLineFeed) {
    auto sent = std::async(std::launch::async, [&] {
        return this->peer.Send(std::string(1024 * 1024, 'x') + "\nNEXT\n");
    });
    std::string line;
    EXPECT_EQ(this->box->ReadLine(line), CLineChannel::kMaxLineLength);
    EXPECT_EQ(line, std::string(CLineChannel::kMaxLineLength, 'x'));
    line.clear();
    EXPECT_EQ(this->box->ReadLine(line), 4);
    EXPECT_EQ(line, "NEXT");
    EXPECT_TRUE(sent.get());
    EXPECT_EQ(this->log.Count("bytes cut"), 1);
}

// Commands go out from the window thread while the box thread reads.
TYPED_TEST(TransportThreadedTest, WritesAndReadsRunSideBySide) {
    constexpr int kLines = 2000;
    auto writer = std::async(std::launch::async, [&] {
        for (int i = 0; i < kLines; ++i)
            if (this->box->Write("GETTIME\r\n", 9) != 9) return false;
        return true;
    });
    auto box = std::async(std::launch::async, [&] {
        // The box answers each command it reads.
        for (int i = 0; i < kLines; ++i) {
            if (this->peer.Receive(9) != "GETTIME\r\n") return false;
            if (!this->peer.Send("GETTIME;2024-05-01;08:30:" + std::to_string(i % 60) + "\n"))
                return false;
        }
        return true;
    });
    int read = 0;
    for (std::string line; read < kLines; ++read, line.clear()) {
        if (this->box->WaitForData(kPatienceMs) != 1 || this->box->ReadLine(line) <= 0) break;
        ASSERT_EQ(line, "GETTIME;2024-05-01;08:30:" + std::to_string(read % 60));
    }
    EXPECT_EQ(read, kLines);
    EXPECT_TRUE(writer.get());
    EXPECT_TRUE(box.get());
}

}  // namespace

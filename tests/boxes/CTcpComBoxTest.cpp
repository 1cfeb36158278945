/*
 * Tests CTcpComBox alone, on connects that fail or that sit at an edge: a host name that cannot be
 * looked up, an empty host, a loopback port with no listener, a listener that never completes the
 * handshake, and a port number above 16 bits. Each test gets a fresh fixture whose box writes to a
 * CTestLog and reads its connection timeout from a CSettings. A test may change that setting
 * before it calls Open.
 */
#include "TransportTestPeers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace transport_test;

namespace {

// A loopback port that nobody listens on: bound, then let go.
int FreePort() {
    // Binding to port 0 lets the system choose a free port, and getsockname reads back which one
    // it chose. The descriptor closes on return, so nothing listens on that port afterwards and a
    // connect to it is refused.
    CFileDescriptor probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(probe.Get(), reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

class CTcpComBoxTest : public ::testing::Test {
protected:
    CTestLog log;
    CSettings settings;
    // Declared after log and settings, so both exist when the box is built from them and are
    // destroyed only after it.
    CTcpComBox box{log.Log(), settings};
};

TEST_F(CTcpComBoxTest, ConnectFailuresGiveTheOperatorTexts) {
    struct Case {
        std::string host;
        int port;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"tarvex-box.invalid", 10000, "Error gethostbyname"},
        {"", 10000, "Error gethostbyname"},
        {"127.0.0.1", FreePort(), "Unable to Connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        std::string error;
        // Setting the closing flag before each Open shows that a failed Open leaves the flag as it
        // found it.
        box.SetClosing(true);
        EXPECT_FALSE(box.Open("31", c.host, c.port, error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(box.IsConnected());
        EXPECT_TRUE(box.IsClosing());  // only a made connection clears it
        // After a failed Open, every operation reports failure: -1 from WaitForData and ReadLine,
        // and a negative count from Write.
        EXPECT_EQ(box.WaitForData(0), -1);
        std::string line;
        EXPECT_EQ(box.ReadLine(line), -1);
        EXPECT_LT(box.Write("START\r\n", 7), 0);
    }
}

// A box that never answers the connection: a listener whose queue is full
// lets the attempt hang, as a switched-off box on the network does.
TEST_F(CTcpComBoxTest, ConnectGivesUpAfterTheConnectionTimeout) {
    CFileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener.Get(), 0), 0);
    ASSERT_EQ(::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    // Fill the queue: the attempts that are not taken any more stay pending.
    std::vector<CFileDescriptor> fillers;
    bool full = false;
    // Makes up to 8 non-blocking connects. When one stays in progress for 200 ms without becoming
    // writable, the backlog is full, so the box's own attempt will hang in the same way.
    for (int i = 0; i < 8 && !full; ++i) {
        fillers.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (::connect(fillers.back().Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 &&
            errno == EINPROGRESS) {
            pollfd pending{fillers.back().Get(), POLLOUT, 0};
            full = ::poll(&pending, 1, 200) == 0;
        }
    }
    if (!full) GTEST_SKIP() << "this system takes every connection; no hanging attempt to test";

    // With this setting of 1, the elapsed-time check below expects Open to give up after at least
    // one second.
    settings.GMacshaConnectionTimeout = 1;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(box.Open("31", "127.0.0.1", ntohs(address.sin_port), error));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(error, "Unable to Connect");
    EXPECT_FALSE(box.IsConnected());
}

TEST_F(CTcpComBoxTest, OnlyTheLowSixteenBitsOfThePortCount) {
    CTcpPeer peer;
    std::string error;
    // Adding 0x10000 changes the port only above bit 15. Open still reaches the peer, so only the
    // low 16 bits are used to connect, while the label shows the number exactly as it was passed.
    ASSERT_TRUE(box.Open("31", "localhost", peer.Port() + 0x10000, error)) << error;
    EXPECT_TRUE(box.IsConnected());
    EXPECT_EQ(box.GetLabel(), "[localhost:" + std::to_string(peer.Port() + 0x10000) + " 31]");
}

}  // namespace

// The contract both box transports share, run against each over a real link:
// a loopback TCP connection and a pseudo-terminal standing for a serial line.

#include "TransportTestPeers.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace transport_test;

namespace {

template <typename TPeer>
class TransportContractTest : public ::testing::Test {
protected:
    void SetUp() override {
        box = peer.MakeTransport(log.Log(), settings);
        std::string error;
        ASSERT_TRUE(peer.Connect(*box, error)) << error;
        ASSERT_TRUE(box->IsConnected());
    }

    // One ReadLine, after making sure that it will not block for ever when
    // the transport wrongly keeps a line back.
    int ReadOne(std::string& line) {
        if (box->WaitForData(kPatienceMs) != 1) return -100;
        return box->ReadLine(line);
    }
    std::string ReadOne() {
        std::string line;
        const int length = ReadOne(line);
        EXPECT_EQ(length, static_cast<int>(line.size())) << line;
        return line;
    }

    CTestLog log;
    CSettings settings;
    TPeer peer;
    std::unique_ptr<CComBox> box;
};

TYPED_TEST_SUITE(TransportContractTest, Peers, PeerNames);

// A box's output arrives cut anywhere; buffering must neither lose, reorder
// nor invent bytes, whatever the cut. LF, CR LF and a lone CR each end one
// line, also when a CR LF is cut between its two bytes.
TYPED_TEST(TransportContractTest, LinesComeWholeWhereverTheBytesAreCut) {
    const std::string stream = "12;3\r\n\nOK\r\nX\nA\rB\r\rC\n";
    const std::vector<std::string> expected = {"12;3", "", "OK", "X", "A", "B", "", "C"};
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ASSERT_TRUE(this->peer.Send(stream.substr(0, cut)));
        // Takes in the first part (and tells whether a line is whole yet).
        const bool wholeLineSent = stream.substr(0, cut).find_first_of("\r\n") != std::string::npos;
        EXPECT_EQ(this->box->WaitForData(wholeLineSent ? kPatienceMs : 10), wholeLineSent ? 1 : 0);
        ASSERT_TRUE(this->peer.Send(stream.substr(cut)));
        for (const std::string& want : expected) EXPECT_EQ(this->ReadOne(), want);
    }
}

TYPED_TEST(TransportContractTest, LineEndsAndResultsOfOneWrite) {
    ASSERT_TRUE(this->peer.Send("OK\r\n\nSTART\nlast"));
    std::string line = "kept:";
    EXPECT_EQ(this->ReadOne(line), 2);  // the line end is not part of the line
    EXPECT_EQ(line, "kept:OK");         // appended, not replaced
    line.clear();
    EXPECT_EQ(this->ReadOne(line), 0);  // an empty line is a line, not a failure
    EXPECT_TRUE(this->box->IsConnected());
    EXPECT_EQ(this->ReadOne(), "START");
    EXPECT_EQ(this->box->WaitForData(10), 0);  // "last" is not a line yet
    ASSERT_TRUE(this->peer.Send("\n"));
    EXPECT_EQ(this->ReadOne(), "last");
}

// Many lines of every length, sent in chunks that cut them anywhere, through
// more bytes than the receive buffer holds.
TYPED_TEST(TransportContractTest, LongStreamKeepsEveryLineInOrder) {
    std::vector<std::string> lines;
    std::string stream;
    for (int i = 0; stream.size() < 300 * 1024; ++i) {
        lines.push_back(std::to_string(i) + ";" +
                        std::string(static_cast<size_t>(i * 7 % 150), 'a' + i % 26));
        stream += lines.back() + "\n";
    }
    constexpr size_t kChunk = 10007;
    size_t sent = 0, read = 0, whole = 0;
    while (sent < stream.size()) {
        const std::string chunk = stream.substr(sent, kChunk);
        ASSERT_TRUE(this->peer.Send(chunk));
        sent += chunk.size();
        whole += static_cast<size_t>(std::count(chunk.begin(), chunk.end(), '\n'));
        for (; read < whole; ++read) ASSERT_EQ(this->ReadOne(), lines[read]) << "line " << read;
    }
    EXPECT_EQ(read, lines.size());
}

TYPED_TEST(TransportContractTest, OverlongLineIsCutAndTheNextComesIntact) {
    const size_t max = CLineChannel::kMaxLineLength;
    // In two parts: a pseudo-terminal holds little more than 20 KiB.
    ASSERT_TRUE(this->peer.Send(std::string(max, 'a') + "\n"));
    EXPECT_EQ(this->ReadOne(), std::string(max, 'a'));  // the longest line allowed
    EXPECT_EQ(this->log.Count("bytes cut"), 0);
    ASSERT_TRUE(this->peer.Send(std::string(max + 1000, 'b') + "\r\nNEXT\n"));
    EXPECT_EQ(this->ReadOne(), std::string(max, 'b'));
    EXPECT_EQ(this->ReadOne(), "NEXT");
    EXPECT_EQ(this->log.Count("## " + CLineChannel::ThreadLabel(this->box->GetLabel()) +
                              " : Line longer than 10240 bytes cut"),
              1);
}

TYPED_TEST(TransportContractTest, WaitForDataSeesBufferedLinesAndWaitsOnAnIdleLink) {
    ASSERT_TRUE(this->peer.Send("A\nB\n"));
    EXPECT_EQ(this->ReadOne(), "A");
    EXPECT_EQ(this->box->WaitForData(0), 1);  // B was taken in with A
    EXPECT_EQ(this->ReadOne(), "B");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(this->box->WaitForData(5), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
    EXPECT_EQ(this->box->WaitForData(0), 0);
    EXPECT_TRUE(this->box->IsConnected());
}

TYPED_TEST(TransportContractTest, PeerGoneFailsTheReadAndClosesTheLink) {
    ASSERT_TRUE(this->peer.Send("LAST\n"));
    EXPECT_EQ(this->ReadOne(), "LAST");
    this->peer.Hang(false);
    std::string line;
    EXPECT_EQ(this->ReadOne(line), -1);
    EXPECT_FALSE(this->box->IsConnected());
    EXPECT_EQ(this->log.Count(" : Reading socket (recv) returned "), 1);
    if (!TypeParam::kIsSerial) {
        EXPECT_EQ(this->log.Count(" : Reading socket (recv) returned 0"), 1);
    }
    EXPECT_EQ(this->box->ReadLine(line), -1);
    EXPECT_EQ(this->box->WaitForData(0), -1);
}

TYPED_TEST(TransportContractTest, WritesEverythingAndReportsFailureAsNegative) {
    EXPECT_EQ(this->box->Write("START\r\n", 7), 7);
    EXPECT_EQ(this->peer.Receive(7), "START\r\n");

    this->peer.Hang(true);
    // The failure shows once the system has seen the other side go.
    int result = 1;
    WaitUntil(
        [&] {
            result = this->box->Write("STOP\r\n", 6);
            return result <= 0;
        },
        std::chrono::milliseconds(kPatienceMs));
    EXPECT_LT(result, 0);

    this->box->Close();
    EXPECT_LT(this->box->Write("STOP\r\n", 6), 0);
}

TYPED_TEST(TransportContractTest, ConnectAfterRequestDisconnectWorksAgain) {
    EXPECT_TRUE(this->box->RequestDisconnect());
    EXPECT_TRUE(this->box->IsClosing());
    EXPECT_FALSE(this->box->IsConnected());
    EXPECT_EQ(this->box->WaitForData(0), -1);

    std::string error;
    ASSERT_TRUE(this->peer.Connect(*this->box, error)) << error;
    EXPECT_FALSE(this->box->IsClosing());
    // The wake-up of the disconnection must not end reads of the new link.
    ASSERT_TRUE(this->peer.Send("AGAIN\n"));
    EXPECT_EQ(this->ReadOne(), "AGAIN");
}

}  // namespace

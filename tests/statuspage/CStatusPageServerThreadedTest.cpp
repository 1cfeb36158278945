// The status page's server on a real loopback socket: what it serves, what it
// refuses, the Host names it answers, and its bounds on connections, request
// heads and time, which slow or hostile clients must not get past.
#include "statuspage/CStatusPageServer.h"

#include "CRawHttpClient.h"
#include "CTricklingClients.h"
#include "support/WaitUntil.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class StatusPageServerThreadedTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Port 0 asks the system for a free port; Port() must then report the bound one, hence the
        // ASSERT_GT.
        ASSERT_TRUE(server.Start("127.0.0.1", 0, error)) << error;
        ASSERT_GT(server.Port(), 0);
        server.Publish(R"({"count":7})");
    }

    // A fresh client has 5-second connect and read timeouts, so a server that hangs fails a check
    // instead of stalling the run.
    httplib::Client Client() {
        httplib::Client client("127.0.0.1", server.Port());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        return client;
    }

    CStatusPageServer server;
};

}  // namespace

// Publish replaces the served body even for a client that already fetched it. HEAD gets 200 with
// no body. Paths other than the two served ones get 404, and other methods on served paths get
// 405.
TEST_F(StatusPageServerThreadedTest, ServesThePageAndTheLastDocumentAndRefusesTheRest) {
    httplib::Client client = Client();
    auto json = client.Get("/status.json");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200);
    EXPECT_EQ(json->body, R"({"count":7})");
    EXPECT_EQ(json->get_header_value("Content-Type"), "application/json; charset=utf-8");

    server.Publish(R"({"count":8})");
    EXPECT_EQ(client.Get("/status.json")->body, R"({"count":8})");

    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("status.json"), std::string::npos);
    // Nothing from outside the program: checkpoints are often offline.
    for (const char* outside : {"<script src", "<link", "@import", "url(", "https://"})
        EXPECT_EQ(page->body.find(outside), std::string::npos) << outside;
    // The page must not write through innerHTML, which goes with the browser test's check that a
    // runner's name ends up as a text node.
    EXPECT_EQ(page->body.find("innerHTML"), std::string::npos);

    auto head = client.Head("/status.json");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());

    // "/status" is refused, so paths match exactly and not by prefix.
    EXPECT_EQ(client.Get("/status")->status, 404);
    EXPECT_EQ(client.Get("/../etc/passwd")->status, 404);
    EXPECT_EQ(client.Post("/status.json", "x", "text/plain")->status, 405);
    EXPECT_EQ(client.Put("/", "x", "text/plain")->status, 405);
    EXPECT_EQ(client.Delete("/status.json")->status, 405);
}

// Either outcome counts as a refusal: the call fails because the connection dropped, or it gets a
// status of 400 or above. The final 200 on the same client shows a refusal does not stop serving.
TEST_F(StatusPageServerThreadedTest, OversizedRequestsAreRefused) {
    httplib::Client client = Client();
    auto longTarget = client.Get("/" + std::string(9000, 'a'));
    EXPECT_TRUE(!longTarget || longTarget->status >= 400);
    auto largeBody = client.Post("/status.json", std::string(20000, 'b'), "text/plain");
    EXPECT_TRUE(!largeBody || largeBody->status >= 400);
    // Still serving.
    EXPECT_EQ(client.Get("/status.json")->status, 200);
}

// The first block opens 16 clients that send one byte every 100 ms. An answer within the 2-second
// read timeout shows they do not occupy every serving thread. The second block times Stop while a
// new group of slow clients is connected.
TEST_F(StatusPageServerThreadedTest, SlowClientsHoldNeitherOtherClientsNorTheStop) {
    const auto start = std::chrono::steady_clock::now();
    {
        CTricklingClients slow(server.Port(), 16);
        httplib::Client client = Client();
        client.set_read_timeout(2);
        auto answer = client.Get("/status.json");
        ASSERT_TRUE(answer) << "not answered while slow clients trickle";
        EXPECT_EQ(answer->status, 200);

        // A request's whole head has kIdleSeconds, however it trickles in.
        EXPECT_TRUE(WaitUntil([&] { return slow.Closed() == 16; }, 10s));
        EXPECT_GE(std::chrono::steady_clock::now() - start,
                  std::chrono::seconds(CStatusPageServer::kIdleSeconds) - 100ms);
    }

    CTricklingClients slow(server.Port(), 16);
    // Stop is timed only once the server is seen answering again alongside the new slow clients.
    ASSERT_TRUE(WaitUntil([&] { return Client().Get("/status.json") != nullptr; }));
    const auto stopping = std::chrono::steady_clock::now();
    server.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 3s);
}

TEST_F(StatusPageServerThreadedTest, ARequestHeadIsBoundedInTotalNotPerLine) {
    const std::string start = "GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // A head of `size` bytes: many short headers, or one long one.
    const auto head = [&](size_t size, size_t lineLength) {
        std::string text = start;
        while (text.size() < size - 2) {
            const size_t left = size - 2 - text.size();
            // The last line takes the rest, at least an empty "X:".
            const size_t length = left >= lineLength + 4 ? lineLength : left;
            text += "X:" + std::string(length - 4, 'a') + "\r\n";
        }
        return text + "\r\n";
    };
    // A head of exactly kMaxRequestBytes is answered. One byte more is refused whether it comes as
    // many short lines or one 8000-byte line, so the limit is on the total.
    struct {
        size_t size;
        size_t lineLength;
        bool answered;
    } const cases[] = {
        {CStatusPageServer::kMaxRequestBytes, 12, true},
        {CStatusPageServer::kMaxRequestBytes + 1, 12, false},
        {CStatusPageServer::kMaxRequestBytes + 1, 8000, false},
        {1'200'000, 12, false},  // 100,000 headers
    };
    for (const auto& test : cases) {
        const std::string request = head(test.size, test.lineLength);
        ASSERT_EQ(request.size(), test.size);
        CRawHttpClient client(server.Port());
        // Writing on its own thread lets the read proceed while a large request is still going
        // out, even if the server closes before taking it all.
        std::thread writer([&] { client.Send(request); });
        bool closed = false;
        // Answered cases need only 1 s. Refused cases get 5 s for the server to close.
        const std::string answer = client.ReadUntilClosed(test.answered ? 1s : 5s, closed);
        writer.join();
        SCOPED_TRACE(test.size);
        if (test.answered) {
            EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 100);
        } else {
            EXPECT_TRUE(closed);
            // A refused head may close the connection silently or answer 431 first; either is
            // accepted.
            EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 431 ", 0) == 0)
                << answer.substr(0, 100);
        }
    }
    // After every oversized head, a normal request must still be answered.
    EXPECT_EQ(Client().Get("/status.json")->status, 200);
}

TEST_F(StatusPageServerThreadedTest, ConnectionsAreBoundedPerAddressAndInTotal) {
    // Every connection is a machine of its own loopback address, or one
    // address holding its share.
    std::vector<std::unique_ptr<CRawHttpClient>> held;
    // hold opens idle connections from a chosen loopback source address and fails the test if any
    // cannot connect.
    const auto hold = [&](const char* source, int count) {
        for (int i = 0; i < count; ++i) {
            held.push_back(std::make_unique<CRawHttpClient>(server.Port(), source));
            ASSERT_TRUE(held.back()->IsConnected());
        }
    };
    const auto answered = [&](const char* source) {
        CRawHttpClient client(server.Port(), source);
        client.Send("GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // answered is true only if a 200 status line arrives within 1 s.
        return client.ReadHead(1s).rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
    };
    hold("127.0.0.2", CStatusPageServer::kMaxConnectionsPerAddress);
    EXPECT_FALSE(answered("127.0.0.2")) << "served past the bound of one address";
    EXPECT_TRUE(answered("127.0.0.1"));

    const int addresses =
        CStatusPageServer::kMaxConnections / CStatusPageServer::kMaxConnectionsPerAddress;
    for (int i = 1; i < addresses; ++i)
        hold(("127.0.1." + std::to_string(i)).c_str(),
             CStatusPageServer::kMaxConnectionsPerAddress);
    EXPECT_FALSE(answered("127.0.0.1")) << "served past the bound in total";
    // Destroying the last held client closes its connection. WaitUntil gives the server time to
    // notice before a slot frees.
    held.pop_back();
    EXPECT_TRUE(WaitUntil([&] { return answered("127.0.0.1"); }, 5s));
}

// The server restarts with two extra host names. Host matching ignores case and does not compare
// ports, so "race.example:port" and "finish.local" both match. Look-alike names with prefixes or
// suffixes get 421, an empty Host gets 400, and no refusal body carries the document.
TEST_F(StatusPageServerThreadedTest, OnlyTheListeningAddressLocalhostAndTheSetHostsAreAnswered) {
    server.Stop();
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, error, {"Race.example", "finish.local:8080"}))
        << error;
    server.Publish(R"({"count":7})");
    const std::string port = std::to_string(server.Port());
    struct {
        std::string host;
        int status;
    } const cases[] = {
        {"127.0.0.1", 200},
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LOCALHOST", 200},
        {"race.example:" + port, 200},
        {"finish.local", 200},
        // What a DNS-rebinding page in the operator's browser sends.
        {"attacker.example", 421},
        {"attacker.example:" + port, 421},
        {"127.0.0.1.attacker.example", 421},
        {"localhost.attacker.example", 421},
        {"race.example.attacker.example", 421},
        {"127.0.0.2", 421},
        {"127.0.0.1:" + port + "@attacker.example", 421},
        {"", 400},
    };
    for (const auto& test : cases) {
        for (const char* path : {"/", "/status.json"}) {
            httplib::Client client = Client();
            auto answer = client.Get(path, {{"Host", test.host}});
            ASSERT_TRUE(answer) << test.host;
            EXPECT_EQ(answer->status, test.status) << test.host << " " << path;
            if (test.status != 200) {
                EXPECT_EQ(answer->body.find("count"), std::string::npos);
            }
        }
    }
    // Raw heads check what a client library would not send: no Host, a Host with an embedded NUL,
    // and two Host headers. Each must get 400.
    for (const std::string& head :
         {std::string("GET /status.json HTTP/1.1\r\n\r\n"),
          std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\0.x.example\r\n\r\n", 46),
          std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: x.example\r\n\r\n")}) {
        CRawHttpClient client(server.Port());
        client.Send(head);
        EXPECT_EQ(client.ReadHead().rfind("HTTP/1.1 400 ", 0), 0u) << head;
    }
}

// The test is skipped where ::1 cannot be bound. The URL, the accepted Host and the error for a
// port already in use all write the address in brackets.
TEST(StatusPageServer, AnIpv6AddressIsWrittenInBrackets) {
    CStatusPageServer server;
    std::string error;
    if (!server.Start("::1", 0, error)) GTEST_SKIP() << "no IPv6 loopback: " << error;
    const std::string port = std::to_string(server.Port());
    EXPECT_EQ(server.Url(), "http://[::1]:" + port + "/");
    httplib::Client client("::1", server.Port());
    client.set_connection_timeout(5);
    auto answer = client.Get("/status.json", {{"Host", "[::1]:" + port}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(client.Get("/status.json", {{"Host", "attacker.example"}})->status, 421);

    CStatusPageServer second;
    EXPECT_FALSE(second.Start("::1", server.Port(), error));
    EXPECT_NE(error.find("cannot listen on [::1]:" + port), std::string::npos) << error;
}

// A second server on a port in use fails, names the address in its error, and is not serving. Stop
// on that unstarted server and a repeated Stop on the first return without effect, and the first
// then reports port 0.
TEST(StatusPageServer, AnAddressInUseIsReportedAndStopIsSafeAnyTime) {
    CStatusPageServer first;
    std::string error;
    ASSERT_TRUE(first.Start("127.0.0.1", 0, error)) << error;
    CStatusPageServer second;
    EXPECT_FALSE(second.Start("127.0.0.1", first.Port(), error));
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:"), std::string::npos) << error;
    EXPECT_FALSE(second.IsServing());
    second.Stop();
    first.Stop();
    first.Stop();
    EXPECT_EQ(first.Port(), 0);
}

// The status page's server on a real loopback socket: what it serves, what it
// refuses, and its bound on connections.
#include "statuspage/CStatusPageServer.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

class StatusPageServerThreadedTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start("127.0.0.1", 0, error)) << error;
        ASSERT_GT(server.Port(), 0);
        server.Publish(R"({"count":7})");
    }

    httplib::Client Client() {
        httplib::Client client("127.0.0.1", server.Port());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        return client;
    }

    // A connection that sends nothing and holds a serving thread.
    int IdleConnection() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server.Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    CStatusPageServer server;
};

}  // namespace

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
    EXPECT_EQ(page->body.find("innerHTML"), std::string::npos);

    auto head = client.Head("/status.json");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());

    EXPECT_EQ(client.Get("/status")->status, 404);
    EXPECT_EQ(client.Get("/../etc/passwd")->status, 404);
    EXPECT_EQ(client.Post("/status.json", "x", "text/plain")->status, 405);
    EXPECT_EQ(client.Put("/", "x", "text/plain")->status, 405);
    EXPECT_EQ(client.Delete("/status.json")->status, 405);
}

TEST_F(StatusPageServerThreadedTest, OversizedRequestsAreRefused) {
    httplib::Client client = Client();
    auto longTarget = client.Get("/" + std::string(9000, 'a'));
    EXPECT_TRUE(!longTarget || longTarget->status >= 400);
    auto largeBody = client.Post("/status.json", std::string(20000, 'b'), "text/plain");
    EXPECT_TRUE(!largeBody || largeBody->status >= 400);
    // Still serving.
    EXPECT_EQ(client.Get("/status.json")->status, 200);
}

TEST_F(StatusPageServerThreadedTest, AtMostSixteenConnectionsAreServedAtOnce) {
    std::vector<int> idle;
    for (int i = 0; i < CStatusPageServer::kMaxConnections; ++i) idle.push_back(IdleConnection());

    httplib::Client waiting("127.0.0.1", server.Port());
    waiting.set_connection_timeout(1);
    waiting.set_read_timeout(1);
    EXPECT_FALSE(waiting.Get("/status.json")) << "served past the bound";

    // One idle client leaves: the next request is served.
    close(idle.back());
    idle.pop_back();
    httplib::Client client = Client();
    auto answer = client.Get("/status.json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    for (int fd : idle) close(fd);
}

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

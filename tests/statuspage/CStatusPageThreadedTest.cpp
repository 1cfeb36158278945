// The status page as the core runs it, fed by a source of snapshots that is
// not the core: what it serves is the source's snapshot, byte for byte, and
// it asks for one only while it serves.
#include "application/CStatusPage.h"
#include "base/CLogWindow.h"
#include "base/CProfile.h"
#include "statuspage/CStatusJson.h"
#include "statuspage/CStatusSource.h"
#include "support/CAppFixture.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CCountingSource final : public CStatusSource {
public:
    CStatusSnapshot StatusSnapshot() override {
        ++asked;
        return snapshot;
    }

    CStatusSnapshot snapshot;
    int asked = 0;
};

class CStatusPageThreadedTest : public CAppFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start());
        // As the core does: formatted entries are written only once a log
        // window is there.
        logWindow = std::make_unique<CLogWindow>(app->Log(), view);
        app->Log().AttachWindow(logWindow.get());
        source.snapshot.version = "Version test";
        source.snapshot.count = 2;
        source.snapshot.link = "connecting";
        CStatusSnapshot::CBox& box = source.snapshot.boxes[0];
        box.slot = 1;
        box.label = "[box 31]";
        box.state = "Box connected";
        box.detections = 2;
        source.snapshot.recent = {{"10:00:01.00", "12", "31", "Jean DUPONT"}};
    }

    std::string Served(const std::string& address) const {
        const int port = std::stoi(address.substr(address.rfind(':') + 1));
        httplib::Client client("127.0.0.1", port);
        const auto answer = client.Get("/status.json");
        return answer ? answer->body : "no answer";
    }

    void TearDown() override {
        if (app) app->Log().AttachWindow(nullptr);
    }

    CRecordingView view;
    std::unique_ptr<CLogWindow> logWindow;
    CCountingSource source;
};

}  // namespace

TEST_F(CStatusPageThreadedTest, ServesTheSourcesSnapshotAndTakesANewOneAtEachPublish) {
    CStatusPage page(source, app->Log());
    page.Start(0);
    const std::string address = page.Address();
    ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
    EXPECT_EQ(source.asked, 1) << "the start publishes a first snapshot";
    EXPECT_EQ(Served(address), StatusJson(source.snapshot));

    source.snapshot.count = 3;
    source.snapshot.recent.insert(source.snapshot.recent.begin(),
                                  {"10:00:02.00", "9", "31", "<b>Ana</b>"});
    page.Publish();
    EXPECT_EQ(source.asked, 2);
    EXPECT_EQ(Served(address), StatusJson(source.snapshot));

    page.Stop();
    EXPECT_EQ(page.Address(), "");
    page.Publish();
    EXPECT_EQ(source.asked, 2) << "a snapshot was taken for a page that is off";
}

// The page that does not serve never costs a snapshot: off by default, or
// given a port it cannot use.
TEST_F(CStatusPageThreadedTest, APageThatIsNotServedNeverAsksTheSource) {
    const struct {
        int storedPort;
        int portOverride;
        const char* logged;  // empty: the page is off without a word
    } cases[] = {
        {0, -1, ""},
        {70000, -1, "## Status page not served: port 70000 is out of range"},
        {0, 65536, "## Status page not served: port 65536 is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedPort);
        SCOPED_TRACE(c.portOverride);
        ASSERT_TRUE(CProfile::WriteInt("StatusPage", "Port", c.storedPort));
        CStatusPage page(source, app->Log());
        page.Start(c.portOverride);
        page.Publish();
        EXPECT_EQ(page.Address(), "");
        EXPECT_EQ(source.asked, 0);
        if (*c.logged) {
            EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
        }
    }
    EXPECT_EQ(LogText().find("Status page served"), std::string::npos);
}

// The status page end to end: a running core serves it, the race software
// names a runner, and a real browser (headless Chromium) shows the page.
#include "CRaceSimulator.h"
#include "application/CTarvexCore.h"
#include "base/CProfile.h"
#include "support/CAppFixture.h"
#include "support/CChildProcess.h"
#include "support/WaitUntil.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A name a race software could well send back: it must reach the page as text.
const char* const kHostileFirstName = "<img";
// The page shows the first name, a space, then the last name, so the name expected in the JSON and
// the DOM is "<img src=x onerror=alert(1)>".
const char* const kHostileLastName = "src=x onerror=alert(1)>";
// The browser checks run only if this fixed path exists.
const char* const kChromium = "/usr/bin/chromium";

class StatusPageInBrowserThreadedTest : public CAppFixture {
protected:
    // One runner with bib 125 is served by the race simulator, and the link settings point at it.
    // Box 0 is declared at port 1 with detector 31. RunPending runs the tasks that Initialize
    // queued before the test reads the page address.
    void SetUp() override {
        CRaceSimulator::COptions options;
        options.runners = {{125, kHostileLastName, kHostileFirstName, "F", "Senior", "SE", ""}};
        race = std::make_unique<CRaceSimulator>(options);
        std::string error;
        ASSERT_TRUE(race->Start(error)) << error;

        ASSERT_TRUE(Start());
        CProfile::WriteText("IpicoBoxes", "BoxHost0", "127.0.0.1");
        CProfile::WriteInt("IpicoBoxes", "BoxPort0", 1);  // declared, never connected here
        CProfile::WriteText("IpicoBoxes", "BoxIdDetector0", "31");
        app->Settings().Host = "127.0.0.1";
        app->Settings().Port = race->Port();
        core = std::make_unique<CTarvexCore>(*app, view);
        core->Initialize();
        host.RunPending();
    }

    // Setting statusPort to 0 is what has the core serve the page in this test; the actual port is
    // read back from StatusPageAddress.
    CStartOptions Options() const override {
        CStartOptions options = CAppFixture::Options();
        options.statusPort = 0;
        return options;
    }

    // Exit queues shutdown work, which RunPending then carries out on the test thread.
    void TearDown() override {
        if (core) core->Exit(true);
        host.RunPending();
    }

    template <class TPredicate>
    bool Pump(TPredicate done) {
        // Each poll advances the simulated host clock by one detection-feed tick, so the core's
        // timers fire while waiting, for up to 10 s.
        return WaitUntil(done, 10s, [this] { host.Advance(CDetectionFeed::kTickPeriodMs); });
    }

    std::unique_ptr<CRaceSimulator> race;
    CRecordingView view;
    std::unique_ptr<CTarvexCore> core;
};

}  // namespace

TEST_F(StatusPageInBrowserThreadedTest, TheBrowserShowsTheCountTheBoxesAndTheNameAsText) {
    const std::string address = core->StatusPageAddress();
    ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
    EXPECT_NE(LogText().find("+ Status page served at " + address), std::string::npos);

    core->SetLinkWanted(true);
    ASSERT_TRUE(Pump([this] { return core->LinkLook() == CMainView::ELinkLook::Connected; }));
    CManualInput input;
    input.bib = "125";
    input.time = "10:02:03.45";
    input.detectorIndex = 0;
    ASSERT_TRUE(core->InsertDetection(input));
    ASSERT_TRUE(Pump([this] { return core->SummaryView().RowCount() > 0; }));
    // Advancing one publish period makes the page take a new snapshot that includes the detection;
    // without it, the served document could predate it.
    host.Advance(CStatusPage::kPublishPeriodMs);

    const int port = std::stoi(address.substr(address.rfind(':') + 1));
    httplib::Client client("127.0.0.1", port);
    auto json = client.Get("/status.json");
    ASSERT_TRUE(json);
    // The name appears in the JSON exactly as sent, since JSON escaping leaves < and > alone.
    // Turning it into text is left to the page.
    EXPECT_NE(json->body.find(R"("count":1,"link":"connected")"), std::string::npos) << json->body;
    EXPECT_NE(
        json->body.find(
            R"({"time":"10:02:03.45","bib":"125","detector":"31","name":"<img src=x onerror=alert(1)>"})"),
        std::string::npos)
        << json->body;

    // The JSON checks above still run on machines without the browser.
    if (!std::filesystem::exists(kChromium)) GTEST_SKIP() << kChromium << " is not installed";
    // Artifacts go under TARVEX_TEST_BINARY_DIR if it is set, else under the working directory.
    const char* build = std::getenv("TARVEX_TEST_BINARY_DIR");
    const std::string artifacts = std::string(build ? build : ".") + "/test-artifacts";
    std::filesystem::create_directories(artifacts);
    const std::string profile = dir.File("chromium");
    // A profile in the test's temporary directory isolates the browser. The virtual time budget
    // lets the page's script fetch and render before the DOM is dumped or the screenshot is taken.
    const std::vector<std::string> common = {kChromium,
                                             "--headless",
                                             "--no-sandbox",
                                             "--disable-gpu",
                                             "--no-first-run",
                                             "--log-level=3",
                                             "--user-data-dir=" + profile,
                                             "--virtual-time-budget=5000",
                                             "--window-size=412,860"};

    std::vector<std::string> dump = common;
    dump.push_back("--dump-dom");
    dump.push_back(address);
    CChildProcess dumping(dump);
    ASSERT_EQ(dumping.Wait(60s), 0);
    std::string dom;
    for (const std::string& line : dumping.Lines()) dom += line + "\n";
    // The total shows the count of 1. Boxes with no host show an "undefined" tile, and box 0,
    // whose port 1 never connects, shows "Box not connected".
    EXPECT_NE(dom.find(R"(<span id="total">1</span>)"), std::string::npos) << dom;
    EXPECT_NE(dom.find(R"(<div class="tile undefined"><h2>)"), std::string::npos) << dom;
    EXPECT_NE(dom.find("Box not connected"), std::string::npos) << dom;
    // The name is a text node, serialised escaped; no element came of it.
    EXPECT_NE(dom.find("<td>&lt;img src=x onerror=alert(1)&gt;</td>"), std::string::npos) << dom;
    // No "<img" anywhere in the serialised DOM means the name produced no element.
    EXPECT_EQ(dom.find("<img"), std::string::npos) << dom;

    // A second browser run writes a screenshot into the artifacts directory, and the test checks
    // that the file exists.
    std::vector<std::string> shot = common;
    shot.push_back("--screenshot=" + artifacts + "/status-page.png");
    shot.push_back(address);
    CChildProcess screenshot(shot);
    EXPECT_EQ(screenshot.Wait(60s), 0);
    EXPECT_TRUE(std::filesystem::exists(artifacts + "/status-page.png"));
}

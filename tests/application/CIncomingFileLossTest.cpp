// The incoming detection file removed or replaced under the running program:
// no detection may go on into a file that nobody can read.
#include "support/CCoreFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

// The fixture starts the application on a fixed host clock, so the incoming detection file already
// exists under the data folder's logfiles before any test body runs.
class IncomingFileLossTest : public CCoreFixture {
protected:
    void SetUp() override {
        host.SetNow(At("2026-12-13 10:00:00"));
        ASSERT_TRUE(Start());
        OpenCore();
    }

    // Each call adds one detection for the bib on box "31" at 10:00:00. That appends one numbered
    // line to the incoming file, and the number runs on with the total count, which is why the
    // test keeps its own `recorded` tally to predict it.
    void Record(const char* bib) {
        const CChrono time(10 * 3600, 0);
        core->Detections().Add(bib, "31", time, time, false, true);
    }
};

TEST_F(IncomingFileLossTest, TheLossIsLoggedAndTheLinesGoOnInAFreshFile) {
    struct Case {
        const char* how;
        std::function<void(const std::string&)> lose;
    };
    // Both cases run one after the other on the same core, so the "replaced" case loses the fresh
    // file made by the "removed" case. This shows the recovery repeats and is not tied to the
    // start-up file.
    const Case cases[] = {
        {"removed", [](const std::string& path) { std::remove(path.c_str()); }},
        {"replaced",
         [this](const std::string& path) {
             // The other file is written beside the path and renamed over it, so the name points
             // to a different file in one step and the lost one is never edited.
             WriteWholeFile(dir.File("other.kep"), "other\r\n");
             std::rename(dir.File("other.kep").c_str(), path.c_str());
         }},
    };
    int recorded = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string lost = core->IncomingFilePath();
        Record("12");
        ++recorded;
        const std::string before = ReadWholeFile(lost);
        c.lose(lost);

        // Advancing the host clock lets the core's timed work run, which is when it can notice
        // that the file under its name is gone or is another file.
        host.Advance(500);
        const std::string fresh = core->IncomingFilePath();
        EXPECT_NE(fresh, lost);
        // The fresh file must sit in the same logfiles folder: its path is compared up to the last
        // slash.
        EXPECT_EQ(fresh.substr(0, fresh.rfind('/')), dir.File("data/logfiles"));
        EXPECT_EQ(ReadWholeFile(fresh), before) << "the lines written so far are on disk again";
        const std::string alert = "######## ## Detection file " + lost + " was " + c.how +
                                  " while Tarvex wrote to it: its lines and every later "
                                  "detection go on in " +
                                  fresh;
        EXPECT_NE(LogText().find(alert), std::string::npos);
        EXPECT_NE(LogText().find("+++ Incoming detections saved in " + fresh), std::string::npos);

        Record("13");
        ++recorded;
        // The new line's number continues the count across moves. After "13" it is 2 in the first
        // case and 4 in the second, not 1.
        EXPECT_EQ(ReadWholeFile(fresh),
                  before + std::to_string(recorded) + "\t31\t13\t1\t10:00:00.00\t1\r\n");
        if (std::string(c.how) == "replaced") {
            EXPECT_EQ(ReadWholeFile(lost), "other\r\n")
                << "the file that took the name is left alone";
        }
        // A second tick with nothing lost must leave the file where it is.
        host.Advance(500);
        EXPECT_EQ(core->IncomingFilePath(), fresh) << "said once, moved once";
    }
}

// "Export all recorded detections" wrote through a link to the incoming file
// and replaced it under the program.
TEST_F(IncomingFileLossTest, TheDetectionFileExportNeverReplacesIt) {
    Record("12");
    const std::string incoming = core->IncomingFilePath();
    const std::string before = ReadWholeFile(incoming);
    // The export name is a symlink to the incoming file, so comparing names alone would not see
    // that they are the same file.
    ASSERT_EQ(::symlink(incoming.c_str(), dir.File("export.kep").c_str()), 0);
    app->Settings().GMacshaExportFile = dir.File("export.kep");
    core->ExportDetections();
    // The export is refused with one message, and no "exported" log line is written.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("is the incoming detection file"), std::string::npos);
    EXPECT_EQ(LogText().find("+ Detections exported in file"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(incoming), before);
    // After a tick the core still writes the same path, so the refusal did not count as a loss.
    host.Advance(500);
    EXPECT_EQ(core->IncomingFilePath(), incoming) << "still the file being written";
}

}  // namespace

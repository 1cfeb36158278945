// The program killed outright (power cut, OOM killer) while a box streams:
// every detection the operator saw in the Detections window must already be
// in the incoming detection file, and the file must hold whole lines only.
#include "CBoxSimulator.h"
#include "base/CChrono.h"
#include "base/CProfile.h"
#include "support/CChildProcess.h"
#include "support/CTempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using namespace std::chrono_literals;

struct CShownRow {
    std::string chip;
    std::string time;  // "HH:MM:SS", the read rounded up to the second
};

// "[Detections] 14:03:06\t[1:40123 31]\t# 000123" (no chip table: the chip
// stands for the bib).
bool ParseRow(const std::string& line, CShownRow& row) {
    const std::string tag = "[Detections] ";
    if (line.rfind(tag, 0) != 0) return false;
    const auto fields = SplitText(line.substr(tag.size()), '\t');
    if (fields.size() != 3 || fields[2].rfind("# ", 0) != 0) return false;
    row.time = fields[0];
    row.chip = fields[2].substr(2);
    return true;
}

std::vector<CShownRow> ShownRows(CChildProcess& tarvex) {
    std::vector<CShownRow> rows;
    for (const std::string& line : tarvex.Lines()) {
        CShownRow row;
        if (ParseRow(line, row)) rows.push_back(row);
    }
    return rows;
}

std::string IncomingFile(const std::string& logFolder) {
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(logFolder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Tarvex-", 0) == 0 && name.ends_with(".dat")) {
            EXPECT_TRUE(found.empty()) << "a second incoming file: " << name;
            found = entry.path().string();
        }
    }
    return found;
}

TEST(KillDuringStreamTest, EveryShownDetectionIsInTheIncomingFileWithWholeLinesOnly) {
    CTempDir dir;
    CBoxSimulator box(CBoxSimulator::COptions{});
    std::string error;
    ASSERT_TRUE(box.Start(error)) << error;
    CBoxSimulator::CStream stream;
    stream.chips = 10'000'000;  // every chip once: each shown row names one passage
    stream.rate = 5'000;
    box.SetStream(stream);

    const std::string data = dir.File("data");
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    const std::string ini = data + "/Tarvex.ini";
    ASSERT_TRUE(CProfile::WriteText(ini, "IpicoBoxes", "BoxHost0", "127.0.0.1"));
    ASSERT_TRUE(CProfile::WriteInt(ini, "IpicoBoxes", "BoxPort0", box.Port()));
    ASSERT_TRUE(CProfile::WriteText(ini, "IpicoBoxes", "BoxIdDetector0", "31"));

    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", data, "--connect"},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    ASSERT_TRUE(tarvex.WaitForLine("[Detections] ", 15s));
    // Well into the stream, with rows still on their way to the window.
    WaitUntil([&] { return ShownRows(tarvex).size() >= 3000; }, 20s,
              [&] { tarvex.WaitForLine("\x01 no such line", 50ms); });
    ASSERT_GE(ShownRows(tarvex).size(), 3000u);
    ASSERT_TRUE(box.IsPushing());

    tarvex.Signal(SIGKILL);
    EXPECT_EQ(tarvex.Wait(), 128 + SIGKILL);
    // Rows the program printed before it died count as shown too.
    const std::vector<CShownRow> shown = ShownRows(tarvex);

    const std::string path = IncomingFile(data + "/logfiles");
    ASSERT_FALSE(path.empty()) << "no incoming detection file";
    const std::string text = ReadWholeFile(path);
    ASSERT_TRUE(text.ends_with("\r\n")) << "the file ends with a cut line";
    std::map<std::string, std::string> fileTimes;  // chip -> time text
    std::vector<std::string> lines = SplitText(text, '\n');
    lines.pop_back();
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        ASSERT_TRUE(line.ends_with("\r")) << "line " << i + 1 << ": " << line;
        const auto fields = SplitText(line.substr(0, line.size() - 1), '\t');
        ASSERT_EQ(fields.size(), 6u) << "line " << i + 1 << ": " << line;
        EXPECT_EQ(fields[0], std::to_string(i + 1));
        EXPECT_TRUE(fileTimes.emplace(fields[2], fields[4]).second) << "twice: " << line;
    }
    EXPECT_GE(lines.size(), shown.size());

    int missing = 0;
    for (const CShownRow& row : shown) {
        const auto found = fileTimes.find(row.chip);
        if (found == fileTimes.end()) {
            if (++missing <= 5) ADD_FAILURE() << "shown but not in the file: " << row.chip;
            continue;
        }
        // The window rounds the read up to the second; the file keeps its
        // hundredths, so the two agree to within that rounding.
        CChrono recorded;
        ASSERT_TRUE(recorded.ParseHundredths(found->second)) << found->second;
        const std::string down = recorded.FormatSeconds();
        const std::string up = CChrono::Sum(recorded, CChrono(1, 0)).FormatSeconds();
        EXPECT_TRUE(row.time == down || row.time == up)
            << row.chip << ": shown at " << row.time << ", recorded at " << found->second;
    }
    EXPECT_EQ(missing, 0) << "of " << shown.size() << " rows shown";
}

}  // namespace

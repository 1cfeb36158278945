// Where an import's detections go: into the live list, or into a detection
// file of the operator's.
#include "application/CImportBatch.h"
#include "base/CLog.h"
#include "detections/CDetectionList.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A race time of day from hours, minutes, seconds and hundredths.
CChrono Race(int h, int m, int s, int hundredths = 0) {
    return CChrono(h * 3600 + m * 60 + s, static_cast<uint16_t>(hundredths * 10));
}

class ImportBatchTest : public ::testing::Test {
protected:
    ImportBatchTest() : log(dir.File("Tarvex.log"), [this] { return host.Now(); }), list(log) {}

    CTempDir dir;
    CScriptedHost host;
    CLog log;
    CDetectionList list;
};

TEST_F(ImportBatchTest, ImportedDetectionsAreRecordedNotMirrored) {
    list.OpenIncomingFile(dir.File("in.dat"));
    list.Add("1", "D1", CChrono(), Race(9, 0, 1), false, true);
    const std::vector<CBatchDetection> batch = {
        {"CHIP-A", Race(33, 0, 0, 12), CChrono(1700000000, 120)},
        {"CHIP-B", Race(33, 0, 1), CChrono(1700000001, 0)},
    };
    CImportBatch::Merge(batch, list, "Box 2", false);
    CImportBatch::Merge(batch, list, "Box 2", true);
    EXPECT_EQ(list.Count(), 5);

    std::vector<std::string> seen;
    list.Walk([&seen](const CKepResult& r) { seen.push_back(r.detectorId + "|" + r.timeText); });
    EXPECT_EQ(seen,
              (std::vector<std::string>{"D1|09:00:01.00", "Box 2|33:00:00.12", "Box 2|33:00:01.00",
                                        "Box 2|1700000000.12", "Box 2|1700000001.0"}));
    // The next live line counts the imported records too.
    list.Add("2", "D1", CChrono(), Race(9, 0, 2), false, true);
    EXPECT_EQ(ReadWholeFile(dir.File("in.dat")),
              "1\tD1\t1\t1\t09:00:01.00\t1\r\n6\tD1\t2\t1\t09:00:02.00\t1\r\n");
}

TEST_F(ImportBatchTest, SavedBatchesAppendNumberedFromOne) {
    const std::vector<CBatchDetection> batch = {
        {"CHIP-A", Race(33, 0, 0, 12), CChrono(1700000000, 120)},
        {"CHIP-B", Race(9, 5, 1), CChrono(1700000001, 0)},
    };
    const std::string path = dir.File("saved.dat");
    ASSERT_TRUE(CImportBatch::Save(path, batch, "Box 2", false));
    // With the absolute clock the kind says 2 but the time stays the time of day.
    ASSERT_TRUE(CImportBatch::Save(path, batch, "Box 2", true));
    EXPECT_EQ(ReadWholeFile(path),
              "1\tBox 2\tCHIP-A\t1\t33:00:00.12\t1\r\n"
              "2\tBox 2\tCHIP-B\t1\t09:05:01.00\t1\r\n"
              "1\tBox 2\tCHIP-A\t1\t33:00:00.12\t2\r\n"
              "2\tBox 2\tCHIP-B\t1\t09:05:01.00\t2\r\n");
    EXPECT_FALSE(CImportBatch::Save(dir.File("missing/saved.dat"), batch, "Box 2", false));
    EXPECT_EQ(list.TotalCount(), 0);
}

}  // namespace

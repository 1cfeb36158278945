// The exports' copy of the detection list.
#include "base/CLog.h"
#include "detections/CDetectionList.h"
#include "export/CWorkList.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

namespace {

// Records alternate between detector "10" for even i and "9" for odd i, with times of 36000 + i
// seconds. Ten thousand records are enough to make the copy come in more than one piece.
TEST(CWorkListTest, CopiesEveryActiveRecordInListOrderAcrossPieces) {
    CTempDir dir;
    CLog log(dir.File("Tarvex.log"), [] { return std::chrono::system_clock::now(); });
    CDetectionList list(log);
    // More than one piece of the copy, the removed one in the second.
    constexpr int kRecords = 10'000;
    uint32_t removed = 0;
    for (int i = 0; i < kRecords; ++i) {
        const CKepResult record = list.Add(std::to_string(i), i % 2 ? "9" : "10", CChrono(),
                                           CChrono(36000 + i, 0), false, false);
        // Record 5000 is even, so its removal takes one from the "10" group. That leaves 9999
        // active records in all, 5000 under "9" and 4999 under "10".
        if (i == 5000) {
            list.SetActive(*list.Find(record.identifier), false);
            removed = record.identifier;
        }
    }
    struct Case {
        const char* filter;
        size_t size;
    };
    // An empty filter and "*" both take every active record, and a detector no record has gives an
    // empty copy.
    for (const Case& c : {Case{"", kRecords - 1}, Case{"*", kRecords - 1}, Case{"9", kRecords / 2},
                          Case{"10", kRecords / 2 - 1}, Case{"7", 0}}) {
        const CWorkList work = CWorkList::Collect(list, c.filter);
        ASSERT_EQ(work.Size(), c.size) << c.filter;
        uint32_t previous = 0;
        for (const CWorkResult& record : work.Records()) {
            // Strictly rising identifiers show that list order holds across the pieces. Because
            // previous starts at 0, the first identifier must be above 0.
            EXPECT_GT(record.identifier, previous);
            EXPECT_NE(record.identifier, removed);
            previous = record.identifier;
        }
    }
    // Detectors in text order: "10" before "9".
    const CWorkList work = CWorkList::Collect(list);
    ASSERT_EQ(work.DetectorCount(), 2u);
    EXPECT_EQ(work.Detector(0), "10");
    // Records()[1] is the record added with i = 1, which is odd, so its detector is "9" and its
    // time is 36001 seconds.
    EXPECT_EQ(work.Detector(work.Records()[1].detector), "9");
    EXPECT_EQ(work.Records()[1].bib, 1);
    EXPECT_EQ(work.Records()[1].time, CChrono(36001, 0));
}

}  // namespace

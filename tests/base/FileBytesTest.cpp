#include "base/FileBytes.h"

#include "support/CTempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

// What a reader of a whole file meets in a data folder: each case gives the
// text, or nothing with the reason, and none of them blocks (a FIFO opened
// for reading would wait for a writer).
TEST(FileBytes, ReadsARegularFileWholeAndRefusesTheRest) {
    CTempDir dir;
    {
        std::ofstream(dir.File("small")) << "abc";
        std::ofstream(dir.File("large")) << std::string(100, 'x');
    }
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    struct CCase {
        const char* name;
        size_t maxBytes;
        std::optional<std::string> bytes;
        int error;
    };
    const CCase cases[] = {
        {"small", 3, "abc", 0},
        {"missing", 10, "", ENOENT},
        {"large", 99, std::nullopt, EFBIG},
        {"fifo", 10, std::nullopt, EINVAL},
        {"", 10, std::nullopt, EISDIR},  // the folder itself
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.name);
        int error = 0;
        EXPECT_EQ(ReadFileBytes(dir.File(test.name), error, test.maxBytes), test.bytes);
        EXPECT_EQ(error, test.error);
    }
}

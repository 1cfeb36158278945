#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include "base/CProfile.h"
#include "support/CTempDir.h"

// Saving the configuration must never leave a truncated file behind, whether
// the save fails or the process dies in the middle of it.

namespace {

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A profile large enough that rewriting it takes a while, so kills land in
// the middle of writes.
std::string BigProfile(int counter) {
    static const std::string padding = [] {
        std::string text;
        for (int i = 0; i < 20000; ++i) {
            text += "Key" + std::to_string(i) + "=some value that takes room on the disk\r\n";
        }
        return text + "[Z]\r\nEnd=1\r\n";
    }();
    return "[A]\r\nCounter=" + std::to_string(counter) + "\r\n; padding\r\n[Padding]\r\n" + padding;
}

// The counter of a complete version of BigProfile(), or -1 for anything else.
int CompleteVersion(const std::string& bytes) {
    constexpr std::string_view kHead = "[A]\r\nCounter=";
    if (bytes.compare(0, kHead.size(), kHead) != 0) return -1;
    int counter = std::atoi(bytes.c_str() + kHead.size());
    return bytes == BigProfile(counter) ? counter : -1;
}

int WaitForChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

TEST(CProfileCrash, WriteBeyondFileSizeLimitLeavesOriginal) {
    CTempDir dir;
    std::string file = dir.File("Tarvex.ini");
    const std::string original = "[S]\r\nk=1\r\n; keep me\r\n";
    WriteWholeFile(file, original);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignored, SIGXFSZ turns into write() failing with EFBIG.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool written = CProfile::WriteText(file, "S", "k", std::string(100000, 'x'));
        ::_exit(written ? 1 : 0);
    }
    int status = WaitForChild(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report its failure";
    EXPECT_EQ(ReadWholeFile(file), original);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"Tarvex.ini"});
}

TEST(CProfileCrash, KilledWriterLeavesACompleteVersion) {
    CTempDir dir;
    std::string file = dir.File("Tarvex.ini");
    WriteWholeFile(file, BigProfile(0));
    std::mt19937 random(12345);

    for (int round = 0; round < 8; ++round) {
        const int start = CProfile::ReadInt(file, "A", "Counter", -1);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int counter = start + 1;; ++counter)
                CProfile::WriteInt(file, "A", "Counter", counter);
        }
        // Kill only once the child is writing, then at a varying moment; a
        // reader meanwhile must never see a partial file either.
        const auto killAt =
            std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 30000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int seen = start;
        while ((seen == start && std::chrono::steady_clock::now() < deadline) ||
               std::chrono::steady_clock::now() < killAt) {
            seen = CompleteVersion(ReadWholeFile(file));
            if (seen < 0) break;
        }
        ::kill(child, SIGKILL);
        int status = WaitForChild(child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_GE(seen, start) << "a reader saw a partial file in round " << round;

        int counter = CompleteVersion(ReadWholeFile(file));
        ASSERT_GT(counter, start) << "round " << round;
    }
}

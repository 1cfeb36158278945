#include "base/CAtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "support/CTempDir.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Sets a known umask for one test, so that a file created with the umask's
// default mode (0644 here) shows instead of passing by luck.
class CScopedUmask final {
public:
    explicit CScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~CScopedUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

}  // namespace

TEST(CAtomicFile, NewFileTakesCallerModeExistingFileKeepsItsOwn) {
    CTempDir dir;
    CScopedUmask mask(022);
    std::string secret = dir.File("secret.ini");
    ASSERT_TRUE(CAtomicFile::Replace(secret, "a\r\n", 0600));
    EXPECT_EQ(ReadWholeFile(secret), "a\r\n");
    EXPECT_EQ(ModeOf(secret), 0600u);

    std::string shared = dir.File("shared.txt");
    WriteWholeFile(shared, "old");
    ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
    ASSERT_TRUE(CAtomicFile::Replace(shared, "new", 0600));
    EXPECT_EQ(ReadWholeFile(shared), "new");
    EXPECT_EQ(ModeOf(shared), 0640u);

    // Replacing with nothing is a valid, empty file.
    ASSERT_TRUE(CAtomicFile::Replace(shared, "", 0600));
    EXPECT_EQ(ReadWholeFile(shared), "");
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"secret.ini", "shared.txt"}));
}

// A link planted in the data folder once had root rewrite and re-mode the file
// it named (any file of the system).
TEST(CAtomicFile, ALinkIsReplacedAndTheFileItNamedLeftAlone) {
    CTempDir dir;
    CScopedUmask mask(022);
    std::string target = dir.File("passwd");
    std::string link = dir.File("link.ini");
    WriteWholeFile(target, "root:x:0:0\n");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(::symlink("passwd", link.c_str()), 0);

    for (bool forceMode : {false, true}) {
        SCOPED_TRACE(forceMode ? "ReplaceWithMode" : "Replace");
        ASSERT_TRUE(forceMode ? CAtomicFile::ReplaceWithMode(link, "new", 0600)
                              : CAtomicFile::Replace(link, "new", 0600));
        EXPECT_FALSE(std::filesystem::is_symlink(link));
        EXPECT_EQ(ReadWholeFile(link), "new");
        EXPECT_EQ(ModeOf(link), 0600u);
        EXPECT_EQ(ReadWholeFile(target), "root:x:0:0\n");
        EXPECT_EQ(ModeOf(target), 0644u);
        std::filesystem::remove(link);
        ASSERT_EQ(::symlink("passwd", link.c_str()), 0);
    }
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"link.ini", "passwd"}));
}

TEST(CAtomicFile, FailureLeavesOriginalAndNoTemporaryFile) {
    CTempDir dir;
    std::string error;
    EXPECT_FALSE(CAtomicFile::Replace(dir.File("missing/x.ini"), "new", 0600, &error));
    EXPECT_FALSE(error.empty());

    // A folder where the file should be cannot be replaced by a file.
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("folder.ini")));
    EXPECT_FALSE(CAtomicFile::Replace(dir.File("folder.ini"), "new", 0600));
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"folder.ini"}));
}

TEST(CAtomicFile, ReadOnlyFolderOrFileIsLeftAlone) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through file permissions";
    CTempDir dir;
    std::string file = dir.File("a.ini");
    WriteWholeFile(file, "old");

    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_FALSE(CAtomicFile::Replace(file, "new", 0600));
    EXPECT_EQ(ReadWholeFile(file), "old");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);

    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
    EXPECT_FALSE(CAtomicFile::Replace(file, "new", 0600));
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    EXPECT_EQ(ReadWholeFile(file), "old");
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"a.ini"}));
}

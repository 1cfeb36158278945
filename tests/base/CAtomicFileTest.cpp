#include "base/CAtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// A writer of its own (a zip library, a download) fills the temporary file:
// until Commit() the target holds its old content, and a writer that gives
// up leaves neither a temporary file nor a changed target.
TEST(CAtomicFile, StreamedContentShowsOnlyAtCommit) {
    CTempDir dir;
    const std::string path = dir.File("export-31-1.kep");
    WriteWholeFile(path, "old\r\n");
    for (const CAtomicFile::EFlush flush :
         {CAtomicFile::EFlush::ToDisk, CAtomicFile::EFlush::Skip}) {
        SCOPED_TRACE(flush == CAtomicFile::EFlush::Skip ? "Skip" : "ToDisk");
        {
            CAtomicFile file(path, 0644, CAtomicFile::EMode::KeepExisting, flush);
            ASSERT_TRUE(file.IsOpen());
            EXPECT_TRUE(file.Write("1\t31\t"));
            ASSERT_EQ(::write(file.Fd(), "12", 2), 2);
            EXPECT_TRUE(file.Write("\r\n"));
            EXPECT_EQ(ReadWholeFile(path), "old\r\n");
            EXPECT_EQ(Names(dir.Path()).size(), 2u);  // the target and a temporary file
        }
        EXPECT_EQ(ReadWholeFile(path), "old\r\n");
        EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"export-31-1.kep"}));

        CAtomicFile file(path, 0644, CAtomicFile::EMode::KeepExisting, flush);
        EXPECT_TRUE(file.Write("1\t31\t12\r\n"));
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ReadWholeFile(path), "1\t31\t12\r\n");
        EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"export-31-1.kep"}));
        WriteWholeFile(path, "old\r\n");
    }
}

// Skipping the flush gives up nothing else: a link is replaced, never
// written through, and a failure is one, with its reason.
TEST(CAtomicFile, WithoutFlushTheGuaranteesHold) {
    CTempDir dir;
    CScopedUmask mask(022);
    const std::string target = dir.File("passwd");
    const std::string link = dir.File("export.zip");
    WriteWholeFile(target, "root:x:0:0\n");
    ASSERT_EQ(::symlink("passwd", link.c_str()), 0);
    ASSERT_TRUE(CAtomicFile::Replace(link, "zip", 0644, nullptr, CAtomicFile::EFlush::Skip));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(link), "zip");
    EXPECT_EQ(ModeOf(link), 0644u);
    EXPECT_EQ(ReadWholeFile(target), "root:x:0:0\n");

    struct SCase {
        std::string path;
        int error;
        std::string text;
    };
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("folder.kep")));
    const SCase failures[] = {
        {dir.File("missing/a.kep"), ENOENT,
         "cannot create a temporary file for " + dir.File("missing/a.kep") +
             ": No such file or directory"},
        {dir.File("folder.kep"), EISDIR,
         "cannot replace " + dir.File("folder.kep") + ": Is a directory"},
        {"", ENOENT, "empty file name"},
    };
    for (const SCase& c : failures) {
        SCOPED_TRACE(c.path);
        CAtomicFile file(c.path, 0644, CAtomicFile::EMode::KeepExisting, CAtomicFile::EFlush::Skip);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Fd(), -1);
        EXPECT_FALSE(file.Write("lost"));
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(file.Errno(), c.error);
        EXPECT_EQ(file.Error(), c.text);
    }
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"export.zip", "folder.kep", "passwd"}));
}

// A download's file is exactly 0644 whatever was there and whatever the
// umask; an export's keeps the mode the operator gave it.
TEST(CAtomicFile, ExactModeOverridesTheExistingOne) {
    CTempDir dir;
    CScopedUmask mask(077);
    const std::string path = dir.File("box.csv");
    WriteWholeFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    {
        CAtomicFile file(path, 0644, CAtomicFile::EMode::Exactly, CAtomicFile::EFlush::Skip);
        ASSERT_TRUE(file.Write("new") && file.Commit());
    }
    EXPECT_EQ(ModeOf(path), 0644u);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(CAtomicFile::Replace(path, "again", 0644, nullptr, CAtomicFile::EFlush::Skip));
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(ReadWholeFile(path), "again");
}

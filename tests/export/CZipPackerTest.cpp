// The zip archive goes through the one writer under a temporary name: a link
// at its name is replaced, never written through, and a failed packing leaves
// the previous archive whole.
#include "export/CZipPacker.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>
#include <unzip.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Lists the folder's direct entries by name, so a test can show that no temporary file is left
// beside the archive.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The members of the archive with their content.
std::vector<std::pair<std::string, std::string>> Members(const std::string& archive) {
    std::vector<std::pair<std::string, std::string>> members;
    // Reads every member of the archive with the unzip library. An archive that cannot be opened
    // fails the test and yields an empty list.
    unzFile zip = unzOpen64(archive.c_str());
    EXPECT_NE(zip, nullptr) << archive;
    if (!zip) return members;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        // Member names longer than this buffer are cut by the library, which is enough for the
        // short names used here.
        char name[256];
        unz_file_info64 info{};
        // A member whose header or data cannot be opened ends the walk, and the members read so
        // far are returned.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            break;
        // The buffer is sized from the uncompressed size in the member's header, and one read call
        // fills it.
        std::string content(info.uncompressed_size, '\0');
        const int got =
            unzReadCurrentFile(zip, content.data(), static_cast<unsigned>(content.size()));
        unzCloseCurrentFile(zip);
        // A zero or negative read result gives empty content, so no negative count is turned into
        // a huge size.
        content.resize(got > 0 ? static_cast<size_t>(got) : 0);
        members.emplace_back(name, content);
    }
    unzClose(zip);
    return members;
}

TEST(ZipPacker, ALinkAtTheArchivesNameIsReplacedAndItsTargetLeftAlone) {
    CTempDir dir;
    WriteWholeFile(dir.File("a.kep"), "1\t31\t12\t1\t10:00:00.00\t1\r\n");
    WriteWholeFile(dir.File("passwd"), "root:x:0:0\n");
    const std::string archive = dir.File("export.zip");
    // The link target is relative, so the archive's name points at "passwd" in the same folder.
    std::filesystem::create_symlink("passwd", archive);

    std::string error;
    ASSERT_TRUE(ZipPacker::Pack({dir.File("a.kep")}, archive, error)) << error;
    EXPECT_FALSE(std::filesystem::is_symlink(archive));
    // The target keeps its bytes. Pack replaced the link with a regular file instead of writing
    // through it.
    EXPECT_EQ(ReadWholeFile(dir.File("passwd")), "root:x:0:0\n");
    using CMembers = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Members(archive), (CMembers{{"a.kep", "1\t31\t12\t1\t10:00:00.00\t1\r\n"}}));
    // Exactly three entries remain, so the successful pack left no temporary file behind.
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"a.kep", "export.zip", "passwd"}));
}

TEST(ZipPacker, AFailedPackingLeavesThePreviousArchiveAndNoTemporaryFile) {
    CTempDir dir;
    WriteWholeFile(dir.File("a.kep"), "a\r\n");
    WriteWholeFile(dir.File("b.kep"), "b\r\n");
    const std::string archive = dir.File("export.zip");
    std::string error;
    ASSERT_TRUE(ZipPacker::Pack({dir.File("a.kep")}, archive, error)) << error;
    // Keeps the first archive's bytes to compare after the failed second pack.
    const std::string previous = ReadWholeFile(archive);

    // A member gone between the export and the packing.
    EXPECT_FALSE(ZipPacker::Pack({dir.File("b.kep"), dir.File("gone.kep")}, archive, error));
    // The error names the member that cannot be read and adds the system's text for the failure.
    EXPECT_EQ(error, "cannot read " + dir.File("gone.kep") + ": No such file or directory");
    EXPECT_EQ(ReadWholeFile(archive), previous);
    // Only the three original files remain, so the temporary archive of the failed pack was
    // removed.
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"a.kep", "b.kep", "export.zip"}));

    // A folder where the archive should be: refused with the archive's name.
    EXPECT_FALSE(ZipPacker::Pack({dir.File("a.kep")}, dir.File("missing/export.zip"), error));
    EXPECT_EQ(error, "cannot create the archive " + dir.File("missing/export.zip") +
                         ": No such file or directory");
}

}  // namespace

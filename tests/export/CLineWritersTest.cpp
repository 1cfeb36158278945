// The passage-file writer: whole files only, and never onto a file the
// program writes itself.
#include "base/COwnFiles.h"
#include "export/CLineWriters.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(CLineWritersTest, APassageFileNeverReplacesAnOwnFile) {
    CTempDir dir;
    const std::string incoming = dir.File("Tarvex-20261213-100000.dat");
    WriteWholeFile(incoming, "1\t31\t12\t1\t10:00:00.00\t1\r\n");
    // Registers the incoming file as one the program writes itself; the registration is held for
    // the whole test.
    const auto registration = COwnFiles::Register(incoming, "the incoming detection file");
    // A passage file's name that is a symlink to the own file must be refused as well as the own
    // file's path.
    ASSERT_EQ(::symlink(incoming.c_str(), dir.File("export-31-1.kep").c_str()), 0);

    std::string error;
    // Writing through the link is refused, and the error names the role given at registration.
    EXPECT_FALSE(LineWriters::WriteFile(dir.File("export-31-1.kep"), "passages\r\n", &error));
    EXPECT_NE(error.find("is the incoming detection file"), std::string::npos) << error;
    EXPECT_FALSE(LineWriters::WriteFile(incoming, "passages\r\n", &error));
    EXPECT_EQ(ReadWholeFile(incoming), "1\t31\t12\t1\t10:00:00.00\t1\r\n");
    struct stat link {};
    // The refusal leaves the link itself in place, not replaced by a plain file.
    ASSERT_EQ(::lstat(dir.File("export-31-1.kep").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));

    // A name that leads to no own file is written normally.
    EXPECT_TRUE(LineWriters::WriteFile(dir.File("export-31-2.kep"), "passages\r\n", &error));
    EXPECT_EQ(ReadWholeFile(dir.File("export-31-2.kep")), "passages\r\n");
}

}  // namespace

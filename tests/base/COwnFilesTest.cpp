// The guard that keeps saves, exports and downloads off the program's own
// files, whatever path or link leads there.
#include "base/COwnFiles.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Registers the incoming data file and an ini file that does not exist yet. Refusal must then
// catch every path that reaches either of them: a "..", an absolute, relative or chained symlink,
// a hard link, a symlinked folder, or a dangling link. An unrelated file, a new file, a sibling
// name and the data folder itself must pass.
TEST(COwnFilesTest, EveryWayToAnOwnFileIsRefusedAndOthersAreNot) {
    CTempDir dir;
    ASSERT_EQ(::mkdir(dir.File("data").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("other").c_str(), 0755), 0);
    const std::string incoming = dir.File("data/Tarvex-20261213-100000.dat");
    // Since this file is absent, a match cannot rely on the file's identity alone; the path has to
    // resolve to the registered one.
    const std::string ini = dir.File("data/Tarvex.ini");  // not made yet
    WriteWholeFile(incoming, "1\t31\t12\t1\t10:00:00.00\t1\r\n");
    ASSERT_EQ(::symlink(incoming.c_str(), dir.File("other/inc.kep").c_str()), 0);
    ASSERT_EQ(::symlink("../data/Tarvex-20261213-100000.dat", dir.File("other/rel.kep").c_str()),
              0);
    ASSERT_EQ(::symlink(dir.File("other/inc.kep").c_str(), dir.File("other/chain.kep").c_str()), 0);
    // A hard link shares the file but not the path, so a comparison of names alone would miss this
    // case.
    ASSERT_EQ(::link(incoming.c_str(), dir.File("other/hard.kep").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("data").c_str(), dir.File("datalink").c_str()), 0);
    // The link dangles because its target, ini, has not been created.
    ASSERT_EQ(::symlink(ini.c_str(), dir.File("other/ini.kep").c_str()), 0);  // dangling
    WriteWholeFile(dir.File("other/result.kep"), "");

    // Both registrations must stay alive for the whole test; a file counts as own only while its
    // registration exists.
    const auto incomingRegistration = COwnFiles::Register(incoming, "the incoming detection file");
    const auto iniRegistration = COwnFiles::Register(ini, "the configuration file");
    struct Case {
        std::string target;
        bool refused;
    };
    const Case cases[] = {
        {incoming, true},
        {dir.File("other/../data/Tarvex-20261213-100000.dat"), true},
        {dir.File("other/inc.kep"), true},
        {dir.File("other/rel.kep"), true},
        {dir.File("other/chain.kep"), true},
        {dir.File("other/hard.kep"), true},
        {dir.File("datalink/Tarvex-20261213-100000.dat"), true},
        {ini, true},
        {dir.File("datalink/Tarvex.ini"), true},
        {dir.File("other/ini.kep"), true},
        {dir.File("other/result.kep"), false},
        {dir.File("other/new.kep"), false},
        {dir.File("data/Tarvex-20261213-100001.dat"), false},
        {dir.File("data"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::optional<std::string> refusal = COwnFiles::Refusal(c.target);
        EXPECT_EQ(refusal.has_value(), c.refused);
    }
    // The refusal names the requested path, then the registration's description and the registered
    // path itself.
    EXPECT_EQ(COwnFiles::Refusal(dir.File("other/inc.kep")),
              "File\n" + dir.File("other/inc.kep") + "\nis the incoming detection file (" +
                  incoming + "), which Tarvex writes itself: choose another file.");
}

// A registration can be moved into another variable and stays in force, and assigning an empty
// registration over it ends it.
TEST(COwnFilesTest, AFileIsOwnOnlyWhileItsRegistrationLives) {
    CTempDir dir;
    const std::string log = dir.File("Tarvex.log");
    WriteWholeFile(log, "");
    COwnFiles::CRegistration kept;
    {
        COwnFiles::CRegistration registration = COwnFiles::Register(log, "the log file");
        EXPECT_TRUE(COwnFiles::Refusal(log));
        // The moved-from registration then leaves scope without ending the registration.
        kept = std::move(registration);
    }
    EXPECT_TRUE(COwnFiles::Refusal(log)) << "moved, not dropped";
    // Overwriting kept with a default-constructed registration drops the log file from the guarded
    // set.
    kept = COwnFiles::CRegistration();
    EXPECT_FALSE(COwnFiles::Refusal(log));
}

}  // namespace

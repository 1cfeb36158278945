// Listings as servers send them, file masks, sites and the names a download
// accepts.
#include "ftp/CFtpListing.h"
#include "ftp/CFtpSite.h"
#include "ftp/CFtpTransfer.h"

#include <gtest/gtest.h>

namespace {

// In MLSD text the keys match in any case. An entry counts only if its type is file and its size
// is wholly numeric, and a name may hold spaces. Current-directory entries, directories and
// unparsable lines are skipped.
TEST(FtpListingTest, ParsesFilesAndSkipsTheRest) {
    struct CCase {
        const char* name;
        bool machine;
        std::string text;
        std::vector<CFtpFileDesc> files;
    } cases[] = {
        {"MLSD",
         true,
         "type=cdir;modify=20260101; .\r\ntype=file;size=1234;modify=2026; 0001.csv\r\n"
         "type=dir;size=0; sub\r\nTYPE=File;Size=7; with space.csv\r\ngarbage\r\n"
         "type=file; nosize.csv\r\ntype=file;size=12x; bad.csv\r\n",
         {{"0001.csv", 1234}, {"with space.csv", 7}}},
        {"Unix LIST",
         false,
         "total 3\r\n-rw-r--r--   1 owner group  1234 Dec 13 04:10 0001.csv\r\n"
         "drwxr-xr-x   2 owner group  4096 Dec 13 04:10 sub\r\n"
         "lrwxrwxrwx   1 owner group     8 Dec 13 04:10 link.csv -> 0001.csv\r\n"
         "-rw-r--r--   1 owner  99 Jan  2  2025 no group.CSV\r\n"
         "lrwxrwxrwx   1 owner group     8 Dec 13 04:10  -> nameless\r\n"
         "-rw-r--r--   1 owner group  5 Dec 13 04:10\r\n\x01\x02 nonsense\r\n",
         {{"0001.csv", 1234}, {"link.csv", 8}, {"no group.CSV", 99}}},
        {"DOS LIST",
         false,
         "12-13-26  04:10AM                 1234 0001.csv\r\n"
         "12-13-26  04:10AM       <DIR>          sub\r\n",
         {{"0001.csv", 1234}}},
        {"empty", false, "", {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty vector, so its result is compared on its own.
        std::vector<CFtpFileDesc> files;
        ParseFtpListing(c.text, c.machine, files);
        EXPECT_EQ(files, c.files);
    }
}

// A "*" in the mask matches any run of characters, including none. A "?" matches exactly one
// character, and case is ignored.
TEST(FtpListingTest, MasksIgnoreCase) {
    struct CCase {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"0001.csv", "*.csv", true},
        {"0002.CSV", "*.csv", true},
        {"0001.csv.lock", "*.csv", false},
        {"csv", "*.csv", false},
        {"a.csv", "?.csv", true},
        {"ab.csv", "?.csv", false},
        {"x.c.csv", "*.*sv", true},
        {"", "*", true},
        // A star in the name is a plain character; in the mask, still a wildcard.
        {"*old.csv", "*", true},
        {"*old.csv", "*.csv", true},
        {"a*b", "a*", true},
    };
    // The last cases show that a "*" in the name is matched like any other character, while a "*"
    // in the mask stays a wildcard.
    for (const CCase& c : cases)
        EXPECT_EQ(MatchesFtpMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}

TEST(FtpListingTest, Sites) {
    struct CCase {
        const char* site;
        bool valid;
        bool tls;
        const char* url;
    } cases[] = {
        {"ftp.club.org", true, false, "ftp://ftp.club.org:21/"},
        {" 127.0.0.1:2121 ", true, false, "ftp://127.0.0.1:2121/"},
        {"FTPS://h:990", true, true, "ftp://h:990/"},
        {"ftp://h/", true, false, "ftp://h:21/"},
        {"[::1]:2121", true, false, "ftp://[::1]:2121/"},
        {"h:0", false, false, ""},
        {"h:70000", false, false, ""},
        {"h:", false, false, ""},
        {"user@h", false, false, ""},
        {"h/path", false, false, ""},
        {"h h", false, false, ""},
        {"", false, false, ""},
        {"ftps://", false, false, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.site);
        CFtpSite site;
        ASSERT_EQ(CFtpSite::Parse(c.site, site), c.valid);
        // For a rejected site the fields are not checked.
        if (!c.valid) continue;
        EXPECT_EQ(site.tls, c.tls);
        EXPECT_EQ(site.BaseUrl(), c.url);
    }
}

// Dots inside a name are plain. An empty name, ".", "..", and any slash or backslash leave the
// folder. Control bytes, including DEL, are told apart as their own kind.
TEST(FtpListingTest, OnlyPlainNamesAreDownloadedAndControlBytesAreToldApart) {
    using EName = CFtpTransfer::ERemoteName;
    const std::pair<const char*, EName> cases[] = {
        {"0001.csv", EName::Plain},
        {"box 1.csv", EName::Plain},
        {"\xc3\xa9t\xc3\xa9.csv", EName::Plain},
        // Dots inside a name move nothing.
        {"a..b.csv", EName::Plain},
        {"x..csv", EName::Plain},
        {"..evil.csv", EName::Plain},
        {"", EName::LeavesFolder},
        {".", EName::LeavesFolder},
        {"..", EName::LeavesFolder},
        {"../x.csv", EName::LeavesFolder},
        {"a/b.csv", EName::LeavesFolder},
        {"a\\b.csv", EName::LeavesFolder},
        {"/etc/passwd", EName::LeavesFolder},
        {"a\x1b[2Jb.csv", EName::ControlCharacters},
        {"a\nb.csv", EName::ControlCharacters},
        {"a\x7f.csv", EName::ControlCharacters},
        {"../\x1b.csv", EName::ControlCharacters},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(CFtpTransfer::ClassifyRemoteName(name), kind) << name;
}

}  // namespace

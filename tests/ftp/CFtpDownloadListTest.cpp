// What the download dialog shows and decides, without a server, a host or a
// setting: the selection kept from last time, the rows of a listing, the
// buttons that apply and the verdict on "Download".
#include "ftp/CFtpDownloadList.h"

#include <gtest/gtest.h>

namespace {

using EVerdict = CFtpDownloadList::EVerdict;

// Builds count servers labelled "s0", "s1" and so on, with identical host and credentials. Only
// the label differs, and that is what FindServer looks up.
CFtpServerList Servers(int count) {
    CFtpServerList servers;
    for (int i = 0; i < count; ++i)
        servers.push_back({"s" + std::to_string(i), "host", "user", "password", ""});
    return servers;
}

TEST(FtpDownloadListTest, TheStoredSelectionIsBroughtWithinTheList) {
    struct SCase {
        int servers;
        int stored;
        int selected;
    };
    // A stored index is clamped into 0 to count - 1. With 3 servers, 7 becomes 2 and -4 becomes 0.
    // With no servers the result is -1 whatever was stored.
    for (const SCase& c : std::initializer_list<SCase>{
             {0, 0, -1}, {0, 5, -1}, {3, 0, 0}, {3, 2, 2}, {3, 7, 2}, {3, -4, 0}}) {
        SCOPED_TRACE(std::to_string(c.servers) + " servers, stored " + std::to_string(c.stored));
        CFtpDownloadList list;
        list.SetServers(Servers(c.servers), c.stored);
        EXPECT_EQ(list.SelectedServer(), c.selected);
    }
    CFtpDownloadList list;
    list.SetServers(Servers(2), 0);
    // An explicit selection out of range is not clamped, unlike a stored one. It gives -1, meaning
    // no server.
    list.SelectServer(5);
    EXPECT_EQ(list.SelectedServer(), -1);
    EXPECT_EQ(list.FindServer("s1"), 1);
    EXPECT_EQ(list.FindServer("s9"), -1);
}

// Only box files (".csv") unless every file is asked for; rows say name and
// size, and a file is found by its row.
TEST(FtpDownloadListTest, AListingShowsItsFilesAsRows) {
    const std::vector<CFtpFileDesc> files = {{"0001.csv", 1234}, {"notes.txt", 5}, {"0002.csv", 0}};
    CFtpDownloadList list;
    list.SetServers(Servers(1), 0);
    // With true only the ".csv" files show, so "notes.txt" is left out and "0002.csv" moves up to
    // row 1.
    list.ShowFiles(files, true);
    ASSERT_EQ(list.Rows().size(), 2u);
    EXPECT_EQ(list.Rows()[0].text, "File [0001.csv] : 1234 bytes");
    EXPECT_EQ(list.FindFileRow("0002.csv"), 1);
    EXPECT_EQ(list.FindFileRow("notes.txt"), -1);
    // With false every file shows in listing order, which puts "notes.txt" at row 1. FileAt gives
    // nothing for rows outside 0 to 2.
    list.ShowFiles(files, false);
    EXPECT_EQ(list.FindFileRow("notes.txt"), 1);
    EXPECT_EQ(list.FileAt(1), (CFtpFileDesc{"notes.txt", 5}));
    EXPECT_FALSE(list.FileAt(3));
    EXPECT_FALSE(list.FileAt(-1));
    // A status replaces the file rows with one row, and that row maps to no file.
    list.ShowStatus("Looking for available files...");
    ASSERT_EQ(list.Rows().size(), 1u);
    EXPECT_FALSE(list.FileAt(0));
}

TEST(FtpDownloadListTest, ButtonsFollowTheRowsAndARunningDownload) {
    struct SCase {
        const char* name;
        bool status;  // a status row instead of the files
        int row;
        bool downloading;
        CFtpDownloadList::CControls expected;  // download, refresh, remove, only
    };
    // A running download turns off download and refresh but leaves the two file options on. A
    // status row leaves only refresh.
    for (const SCase& c : std::initializer_list<SCase>{
             {"file selected", false, 0, false, {true, true, true, true}},
             {"nothing selected", false, -1, false, {false, true, true, true}},
             {"while downloading", false, 0, true, {false, false, true, true}},
             {"status row", true, 0, false, {false, true, false, false}},
         }) {
        SCOPED_TRACE(c.name);
        CFtpDownloadList list;
        list.SetServers(Servers(1), 0);
        if (c.status)
            list.ShowStatus("Cannot connect to FTP server...");
        else
            list.ShowFiles({{"0001.csv", 10}}, true);
        const CFtpDownloadList::CControls got = list.Controls(c.row, c.downloading);
        EXPECT_EQ(got.download, c.expected.download);
        EXPECT_EQ(got.refresh, c.expected.refresh);
        EXPECT_EQ(got.removeFiles, c.expected.removeFiles);
        EXPECT_EQ(got.onlyDetectionFiles, c.expected.onlyDetectionFiles);
    }
    // No server: nothing applies.
    CFtpDownloadList none;
    const CFtpDownloadList::CControls got = none.Controls(0, false);
    EXPECT_FALSE(got.download || got.refresh || got.removeFiles || got.onlyDetectionFiles);
}

TEST(FtpDownloadListTest, DownloadVerdicts) {
    CFtpDownloadList list;
    list.SetServers(Servers(1), 0);
    // Row 0 is a normal file, row 1 is empty, row 2 steps into the parent folder, and row 3 holds
    // an escape byte.
    list.ShowFiles(
        {{"0001.csv", 10}, {"empty.csv", 0}, {"../up.csv", 10}, {std::string("a\x1b.csv"), 10}},
        true);
    struct SCase {
        const char* folder;
        int row;
        EVerdict expected;
    };
    // An empty folder gives NoFolder even for a valid row. Row -1 and row 9, which is past the
    // four rows, both give NoFile.
    for (const SCase& c : std::initializer_list<SCase>{
             {"/data", 0, EVerdict::Start},
             {"", 0, EVerdict::NoFolder},
             {"/data", -1, EVerdict::NoFile},
             {"/data", 9, EVerdict::NoFile},
             {"/data", 1, EVerdict::EmptyFile},
             {"/data", 2, EVerdict::UnsafeName},
             {"/data", 3, EVerdict::ControlName},
         }) {
        SCOPED_TRACE(std::string(c.folder) + " row " + std::to_string(c.row));
        EXPECT_EQ(list.CheckDownload(c.folder, c.row), c.expected);
    }
    // Taking the selection away turns the case that gave Start into NoServer.
    list.SelectServer(-1);
    EXPECT_EQ(list.CheckDownload("/data", 0), EVerdict::NoServer);
}

TEST(FtpDownloadListTest, AChosenFolderLosesItsTrailingSlashesButNotTheRoot) {
    // Trailing slashes and backslashes are stripped, including repeated ones. A lone "/" stays as
    // the root, and an empty text stays empty.
    for (const auto& [chosen, expected] :
         std::initializer_list<std::pair<const char*, const char*>>{{"/data/race/", "/data/race"},
                                                                    {"/data//", "/data"},
                                                                    {"C:\\race\\", "C:\\race"},
                                                                    {"/", "/"},
                                                                    {"", ""}})
        EXPECT_EQ(CFtpDownloadList::ChosenFolder(chosen), expected) << chosen;
}

}  // namespace

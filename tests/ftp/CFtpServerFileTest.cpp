// The server list file: its reading rules, a save that reads back, and the
// server dialog's rules over it.
#include "base/CLog.h"
#include "ftp/CFtpServerEditor.h"
#include "ftp/CFtpServerFile.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

// Collects the labels in list order, so a list can be compared in one line.
std::vector<std::string> Labels(const CFtpServerList& list) {
    std::vector<std::string> labels;
    for (const CFtpServer& server : list) labels.push_back(server.label);
    return labels;
}

TEST(FtpServerFileTest, ReadingRules) {
    // This line has valid fields but is over 100 KB. Reading must skip it and still read the lines
    // after it.
    const std::string longLine = "big\t" + std::string(100 * 1024, 'x') + "\tu\tp\td\n";
    struct CCase {
        const char* name;
        std::string content;
        std::vector<std::string> labels;
    } cases[] = {
        {"two servers", "A\th\tu\tp\td\nB\th\tu\tp\t\n", {"A", "B"}},
        {"CR LF line ends", "A\th\tu\tp\td\r\nB\th\tu\tp\t\r\n", {"A", "B"}},
        {"last line without line end", "A\th\tu\tp\td\nB\th\tu\tp\td", {"A", "B"}},
        // A line that gives no server is passed over; the lines after it are
        // read. Reading used to stop there, and a save lost them.
        {"a semicolon in a password makes six fields",
         "A\th\tu\tp\t\nB\th\tu\tp;w\t\nC\th\tu\tp\t\n",
         {"A", "C"}},
        {"four fields", "A\th\tu\tp\nB\th\tu\tp\td\n", {"B"}},
        {"six fields", "A\th\tu\tp\td\tx\nB\th\tu\tp\td\n", {"B"}},
        {"an empty line", "A\th\tu\tp\td\n\nB\th\tu\tp\td\n", {"A", "B"}},
        {"a 100 KB line", "A\th\tu\tp\td\n" + longLine + "C\th\tu\tp\td\n", {"A", "C"}},
        {"binary bytes are kept", std::string("A\th\tu\tp\xff\x80q\td\n"), {"A"}},
        // Such a server could never be saved again.
        {"NUL inside a field", std::string("A\th\tu\tp\0q\td\nB\th\tu\tp\td\n", 22), {"B"}},
        {"CR inside a field", "A\th\tu\tp\rq\td\r\n", {}},
        {"empty file", "", {}},
    };
    CTempDir dir;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(dir.File("servers.dat"), c.content);
        CFtpServerList list;
        std::string error;
        // Load returns 0 even when it skips lines, and an empty file gives an empty list.
        EXPECT_EQ(CFtpServerFile::Load(dir.File("servers.dat"), list, error), 0);
        EXPECT_EQ(Labels(list), c.labels);
    }
}

TEST(FtpServerFileTest, FieldsEmptyDirectoryAndMissingFile) {
    CTempDir dir;
    // The last field is empty, so the server's directory is the empty string.
    WriteWholeFile(dir.File("s.dat"), std::string("Club\tftp.club.org\tme\tp\xe9ss\t\n"));
    CFtpServerList list;
    std::string error;
    ASSERT_EQ(CFtpServerFile::Load(dir.File("s.dat"), list, error), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (CFtpServer{"Club", "ftp.club.org", "me", "p\xe9ss", ""}));

    // A missing file gives -1 and a message in error.
    EXPECT_EQ(CFtpServerFile::Load(dir.File("none.dat"), list, error), -1);
    EXPECT_EQ(error, "File does not exist");
}

TEST(FtpServerFileTest, SaveReadsBackOwnerOnlyAndRefusesWhatCannotReadBack) {
    CTempDir dir;
    const std::string path = dir.File("FtpServers.dat");
    WriteWholeFile(path, "old\th\tu\tp\t\n");
    ::chmod(path.c_str(), 0644);
    const CFtpServerList list = {{"A", "ftps://h:2121", "u", "p w\xff", "/in"},
                                 {"B", "h", "u", "p", ""}};
    std::string error;
    ASSERT_EQ(CFtpServerFile::Save(list, path, error), 0);
    // Save ends every line with CR LF and stores the site exactly as given, scheme and port
    // included.
    EXPECT_EQ(ReadWholeFile(path), "A\tftps://h:2121\tu\tp w\xff\t/in\r\nB\th\tu\tp\t\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    CFtpServerList back;
    ASSERT_EQ(CFtpServerFile::Load(path, back, error), 0);
    EXPECT_EQ(back, list);

    // A semicolon would cut the line and lose every server after it.
    EXPECT_EQ(CFtpServerFile::Save({{"C", "h", "u", "a;b", ""}}, path, error), -1);
    EXPECT_EQ(error, "Cannot create file");
    EXPECT_EQ(CFtpServerFile::Save(list, dir.File("no/such/folder.dat"), error), -1);
    CFtpServerList again;
    CFtpServerFile::Load(path, again, error);
    EXPECT_EQ(again, list);
}

// The lines another program wrote that this one cannot read: each told once
// in the log (never its bytes, which may hold a password), and kept byte for
// byte in its place by every save. A save used to keep only the servers before
// the first such line.
TEST(FtpServerFileTest, LinesThatGiveNoServerAreToldOnceAndKeptInPlace) {
    CTempDir dir;
    const std::string path = dir.File("FtpServers.dat");
    std::string noise;
    // The bytes are i * 37 % 255 + 1, so they stay between 1 and 255 and are never NUL. For
    // example, i = 7 gives 259 % 255 + 1 = 5. Removing the newlines keeps the noise on a single
    // line.
    for (int i = 0; i < 300; ++i) noise += static_cast<char>(i * 37 % 255 + 1);
    noise.erase(std::remove(noise.begin(), noise.end(), '\n'), noise.end());
    const std::string head = "s1\th\tu\tp\t\r\ns2\th\tu\tp\t\r\ns3\th\tu\tp\t\r\n";
    const std::string bad = "big\t" + std::string(100000, 'x') + "\tu\tp\t\n" + noise + "\n";
    const std::string tail = "t1\th\tu\tp\t\r\nt2\th\tu\tp\t\r\nt3\th\tu\tp\t";
    WriteWholeFile(path, head + bad + tail);

    CLog log(dir.File("Tarvex.log"), [] { return std::chrono::system_clock::now(); });
    // The file is loaded twice with the same log, and each bad line must still be reported only
    // once.
    for (int load = 0; load < 2; ++load) {
        CFtpServerList list;
        std::string error;
        ASSERT_EQ(CFtpServerFile::Load(path, list, error, &log), 0);
        EXPECT_EQ(Labels(list), (std::vector<std::string>{"s1", "s2", "s3", "t1", "t2", "t3"}));
    }
    const std::string logText = ReadWholeFile(dir.File("Tarvex.log"));
    const std::vector<std::string> logLines = SplitText(logText, '\n');
    ASSERT_EQ(logLines.size(), 3u) << logText;  // two lines told, once each
    // 100009 is 4 characters of "big\t", 100000 x's and 5 characters of "\tu\tp\t".
    EXPECT_NE(logLines[0].find(path + " line 4 is no FTP server (100009 characters, at most 1023)"),
              std::string::npos)
        << logLines[0];
    EXPECT_NE(logLines[1].find(path + " line 5 is no FTP server ("), std::string::npos);
    // No run of x's reaches the log, so the content of a bad line is never written there.
    EXPECT_EQ(logText.find("xxx"), std::string::npos);

    // The new server goes after the file's last line. The tail had no line end, so a CR LF comes
    // first.
    CFtpServerEditor add(path);
    add.Add();
    for (auto [field, text] : {std::pair{CFtpServerEditor::kLabel, "new"},
                               {CFtpServerEditor::kSite, "h"},
                               {CFtpServerEditor::kUser, "u"},
                               {CFtpServerEditor::kPassword, "p"}})
        add.SetField(field, text);
    CFtpServerEditor::CRefusal refusal;
    ASSERT_TRUE(add.Validate(refusal)) << refusal.message;
    add.Accept();
    EXPECT_EQ(ReadWholeFile(path), head + bad + tail + "\r\nnew\th\tu\tp\t\r\n");

    // Its neighbours gone, a kept line stays after the server it followed.
    CFtpServerEditor remove(path);
    // s1 and t1 are removed, and the bad lines stay directly after s3, the server they followed.
    for (const char* label : {"s1", "t1"}) {
        remove.Select(remove.FindRow(label));
        remove.Remove();
    }
    remove.Accept();
    EXPECT_EQ(ReadWholeFile(path), "s2\th\tu\tp\t\r\ns3\th\tu\tp\t\r\n" + bad +
                                       "t2\th\tu\tp\t\r\nt3\th\tu\tp\t\r\nnew\th\tu\tp\t\r\n");
}

// The file holds passwords: one left readable by others is closed to them
// when read, and neither a read nor a save goes through a symbolic link.
TEST(FtpServerFileTest, ReadingMakesTheFilePrivateAndNothingGoesThroughALink) {
    CTempDir dir;
    const std::string path = dir.File("FtpServers.dat");
    const std::string other = dir.File("passwd");
    // Keeps the lower twelve mode bits, so setuid, setgid and sticky bits would also count.
    const auto modeOf = [](const std::string& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0);
        return info.st_mode & 07777;
    };
    WriteWholeFile(path, "A\th\tu\tp\t\n");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    CFtpServerList list;
    std::string error;
    ASSERT_EQ(CFtpServerFile::Load(path, list, error), 0);
    // A read alone turned mode 0644 into 0600.
    EXPECT_EQ(modeOf(path), 0600u);

    WriteWholeFile(other, "root:x:0:0:root:/root:/bin/bash\n");
    ASSERT_EQ(::chmod(other.c_str(), 0644), 0);
    std::filesystem::remove(path);
    // The server file's name is now a link to other. Loading finds no server there and leaves the
    // target's mode as it was.
    ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
    list.clear();
    ASSERT_EQ(CFtpServerFile::Load(path, list, error), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(modeOf(other), 0644u);
    list.push_back({"new", "h", "u", "p", ""});
    ASSERT_EQ(CFtpServerFile::Save(list, path, error), 0);
    // The target keeps its bytes and its 0644 mode. The save replaced the link with a private
    // regular file.
    EXPECT_EQ(ReadWholeFile(other), "root:x:0:0:root:/root:/bin/bash\n");
    EXPECT_EQ(modeOf(other), 0644u);
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(modeOf(path), 0600u);
    // The replacing file still carries the target's line, in its place as a line that gives no
    // server.
    EXPECT_EQ(ReadWholeFile(path), "root:x:0:0:root:/root:/bin/bash\nnew\th\tu\tp\t\r\n");
}

// Find trims the asked label, returns the first of several matches, and compares case-sensitively,
// so "a" finds nothing.
TEST(FtpServerFileTest, FindTrimsTheLabelAndTakesTheFirst) {
    const CFtpServerList list = {{"A", "first", "", "", ""}, {"A", "second", "", "", ""}};
    ASSERT_NE(CFtpServerFile::Find(list, "  A "), nullptr);
    EXPECT_EQ(CFtpServerFile::Find(list, "  A ")->site, "first");
    EXPECT_EQ(CFtpServerFile::Find(list, "a"), nullptr);
}

class FtpServerEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Rows 0 and 2 both carry the label "A", so the tests can show which match wins.
        WriteWholeFile(path, "A\th1\tu\tp\t\nB\th2\tu\tp\td\nA\th3\tu\tp\t\n");
    }
    CTempDir dir;
    const std::string path = dir.File("FtpServers.dat");
};

TEST_F(FtpServerEditorTest, ChoosingChecksTheFirstMatchAndReturnsCheckedLabelsInListOrder) {
    // "A" checks only row 0, its first match, and "Z" matches nothing. Accept returns the checked
    // labels in row order.
    CFtpServerEditor editor(path, {"B", "A", "Z"});
    ASSERT_EQ(editor.Rows().size(), 3u);
    EXPECT_TRUE(editor.Rows()[0].checked);
    EXPECT_TRUE(editor.Rows()[1].checked);
    EXPECT_FALSE(editor.Rows()[2].checked);
    EXPECT_EQ(editor.Accept(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(FtpServerEditorTest, ValidateChecksFieldsInOrder) {
    struct CCase {
        CFtpServerEditor::CFields fields;
        const char* message;
        CFtpServerEditor::EField field;
    } cases[] = {
        {{" ", "", "", "", ""}, "Label is empty!", CFtpServerEditor::kLabel},
        {{"L", "", "", "", ""}, "User is empty!", CFtpServerEditor::kUser},
        {{"L", "", "u", "  ", ""}, "Password is empty!", CFtpServerEditor::kPassword},
        {{"L", "", "u", "p", ""}, "Server is empty!", CFtpServerEditor::kSite},
        {{"L", "h", "u", "a;b", ""},
         "Password cannot hold a tab, a semicolon or a control character!",
         CFtpServerEditor::kPassword},
        {{"L", "h/path", "u", "p", ""}, nullptr, CFtpServerEditor::kSite},
    };
    // The first failing rule wins, in the order label, user, password, site, and a blank-only
    // field counts as empty. A site that fails to parse is refused on the site field.
    for (const CCase& c : cases) {
        CFtpServerEditor editor(path);
        editor.Add();
        for (int i = 0; i < CFtpServerEditor::kFieldCount; ++i)
            editor.SetField(static_cast<CFtpServerEditor::EField>(i), c.fields[i]);
        CFtpServerEditor::CRefusal refusal;
        EXPECT_FALSE(editor.Validate(refusal));
        if (c.message) {
            EXPECT_EQ(refusal.message, c.message);
        }
        EXPECT_EQ(refusal.field, c.field);
        // A refused add leaves the three rows as they were.
        EXPECT_EQ(editor.Rows().size(), 3u);
    }
}

TEST_F(FtpServerEditorTest, UpdateReplacesTheRowByANewLastOneKeepingItsCheckAndSaves) {
    CFtpServerEditor editor(path, {"B"});
    // Selecting row 1 loads B's fields into the editor.
    editor.Select(1);
    EXPECT_EQ(editor.Fields()[CFtpServerEditor::kSite], "h2");
    ASSERT_TRUE(editor.Update());
    editor.SetField(CFtpServerEditor::kSite, "  ftps://h9:990  ");
    CFtpServerEditor::CRefusal refusal;
    // Validating the update ends editing and moves the server to the last row, 2, with its check
    // kept. The site is stored trimmed.
    ASSERT_TRUE(editor.Validate(refusal)) << refusal.message;
    EXPECT_FALSE(editor.IsEditing());
    EXPECT_EQ(editor.Selected(), 2);
    EXPECT_TRUE(editor.Rows()[2].checked);

    editor.Select(0);
    editor.Remove();
    // Removing row 0, the first "A", leaves "A" with h3 and "B" with the new site. Accept writes
    // them to the file in row order.
    EXPECT_EQ(editor.Accept(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(ReadWholeFile(path), "A\th3\tu\tp\t\r\nB\tftps://h9:990\tu\tp\td\r\n");
}

}  // namespace

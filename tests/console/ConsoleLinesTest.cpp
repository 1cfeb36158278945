// The console's export commands and settings commands, as scripts see them.
#include "support/CChildProcess.h"
#include "support/CFtpTestServer.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>
#include <unzip.h>

namespace {

namespace fs = std::filesystem;

// This keeps, in order, the lines that start with one of six answer tags. No tag is a prefix of
// another, so each line is kept at most once.
std::vector<std::string> Tagged(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        for (const char* tag :
             {"[Lines] ", "[Message] ", "[Set] ", "[Get] ", "[Error] ", "[Question] "})
            if (line.rfind(tag, 0) == 0) out.push_back(line);
    return out;
}

TEST(ConsoleLinesTest, FilterExportAndZipFromTheConsole) {
    CTempDir dir;
    // The data folder must exist so the settings file can be written before launch.
    mkdir(dir.File("data").c_str(), 0700);
    WriteWholeFile(dir.File("data/Tarvex.ini"),
                   "[IpicoBoxes]\r\nBoxHost0=127.0.0.1\r\nBoxPort0=1\r\nBoxIdDetector0=31\r\n");
    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C", "TMPDIR=" + dir.Path()});
    const std::string out = dir.File("out");
    // Chip 12 is read three times 20 s apart, and chips 10 and 9 at a later shared time. A 30 s
    // gap keeps the three reads of 12 in one line of 3. A 15 s gap splits them into three lines,
    // hence three export files.
    tarvex.Write(
        "insert 12 10:00:00 31 0\ninsert 12 10:00:20 31 0\ninsert 12 10:00:40 31 0\n"
        "insert 10 10:05:00 31 0\ninsert 9 10:05:00 31 0\n");
    ASSERT_TRUE(tarvex.WaitForLine("[Count] 5 detections recorded"));
    tarvex.Write("set ExportDetectionLines ExportPath  " + out + "\nlines 00:00:30\n" +
                 "set ExportDetectionLines Delta 00:00:15\nget ExportDetectionLines Delta\n" +
                 "get ExportDetectionLines Absent\nlines export\n" +
                 "set ExportDetectionLines BZip 1\nlines export\n" +
                 "lines handicap 31 10:00\nlines handicap 31 00:15:00\nlines handicap 7 reset\n" +
                 "lines 10:00\nlines handicap 31\nset Alone\n");
    // `quit` would cut an export still running short: it follows the last answer.
    ASSERT_TRUE(
        tarvex.WaitForLine("[Error] Usage: set SECTION KEY VALUE", std::chrono::seconds(20)));
    tarvex.Write("quit\n");
    ASSERT_EQ(tarvex.Wait(), 0);

    const std::string files =
        "[Message] Export de données terminé.<LF><LF>Les fichiers suivants "
        "ont été créés :";
    // The 15 minute handicap moves the row's last field from 00:00:00.00 to 09:45:00.00, that is
    // 10:00:00 less 15 minutes.
    const std::vector<std::string> expected = {
        "[Set] ExportDetectionLines ExportPath=" + out,
        "[Lines] 31\t1\t3\t10:00:00.00\t12\t00:00:00.00",
        "[Lines] 1 fichier de détection - Heures de détections",
        "[Set] ExportDetectionLines Delta=00:00:15",
        "[Get] ExportDetectionLines Delta=00:00:15",
        "[Get] ExportDetectionLines Absent",
        files + "<LF>  " + out + "/export-31-1.kep  <LF>  " + out + "/export-31-2.kep  <LF>  " +
            out + "/export-31-3.kep  ",
        "[Set] ExportDetectionLines BZip=1",
        files + "<LF>  " + out + "/export.zip  ",
        "[Message] Temps invalide.<LF>Le format est 'hh:mn:ss.ct' ou 'hh.mm.ss.ct'<LF>Les "
        "centièmes de secondes sont facultatifs",
        "[Lines] 31\t3\t5\t10:00:00.00\t12\t09:45:00.00",
        "[Lines] 3 fichiers de détections - Heures de détections",
        "[Error] No detector line 7",
        "[Message] Temps invalide.<LF>Le format est 'hh:mn:ss' ou 'hh.mm.ss'",
        "[Error] Usage: lines [GAP] | lines export | lines handicap DET TIME | lines handicap DET "
        "reset",
        "[Error] Usage: set SECTION KEY VALUE",
    };
    EXPECT_EQ(Tagged(tarvex.Lines()), expected);

    // With BZip on, no export entry is left beside the archive.
    EXPECT_FALSE(fs::exists(out + "/export"));
    unzFile zip = unzOpen64((out + "/export.zip").c_str());
    ASSERT_NE(zip, nullptr);
    uLong members = 0;
    unz_global_info64 info{};
    ASSERT_EQ(unzGetGlobalInfo64(zip, &info), UNZ_OK);
    members = static_cast<uLong>(info.number_entry);
    // The 0 selects minizip's default name comparison. The third group's file must be in the
    // archive.
    EXPECT_EQ(unzLocateFile(zip, "export-31-3.kep", 0), UNZ_OK);
    unzClose(zip);
    // The archive holds the three group files and nothing else.
    EXPECT_EQ(members, 3u);
}

// An export that writes nothing, servers that do not exist and loose input,
// against the real program and a real FTP server: every outcome is said as
// it is, and nothing is uploaded that was not written.
TEST(ConsoleLinesTest, FailuresUnknownServersAndLooseInputAreSaidAndUploadNothingMissing) {
    // The local FTP server records every command it receives, which is checked at the end.
    CFtpTestServer server;
    ASSERT_TRUE(server.Started());
    CTempDir dir;
    mkdir(dir.File("data").c_str(), 0700);
    WriteWholeFile(dir.File("data/Tarvex.ini"),
                   "[IpicoBoxes]\r\nBoxHost0=127.0.0.1\r\nBoxPort0=1\r\nBoxIdDetector0=31\r\n");
    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C", "TMPDIR=" + dir.Path()});
    const std::string out = dir.File("out");
    // The first export runs before any insert and fails with "Nothing to export". The server list
    // "vs\ghost" names the added server and a label that was never added.
    tarvex.Write("set ExportDetectionLines Delta 00:00:15\nlines export\nftp add vs " +
                 server.Site() + " u secret\n" +
                 "set ExportDetectionLines BFtpExport 1\n"
                 "set ExportDetectionLines FtpServersList vs\\ghost\n"
                 "insert 12 10:00:00 31 0\ninsert 12 10:00:20 31 0\n");
    ASSERT_TRUE(tarvex.WaitForLine("[Count] 2 detections recorded"));
    // /proc/x cannot be created, so both files are reported unwritten. The second path writes
    // export-31-1 and export-31-2, because the 15 s delta splits the reads at 10:00:00 and
    // 10:00:20. That export starts FTP to vs while reporting ghost.
    tarvex.Write(
        "set ExportDetectionLines ExportPath /proc/x\nlines export\n"
        "set ExportDetectionLines ExportPath " +
        out + "\nlines export\n");
    // This waits until the second file has reached the server.
    ASSERT_TRUE(
        tarvex.WaitForLine("++ Transfert FTP terminé [export-31-2.kep]", std::chrono::seconds(20)));
    // With only ghost listed the transfer cannot start. A GenericFilename with '..' and '/' is
    // stored but refused at export. Five malformed gaps, namely negative, a negative field, out of
    // range, 60 minutes and trailing text, each get the gap message. Two bad handicaps get the
    // passage message. The get then answers without '='.
    tarvex.Write(
        "set ExportDetectionLines FtpServersList ghost\nlines export\n"
        "set ExportDetectionLines GenericFilename ../../../tmp/x/esc\nlines export\n"
        "lines -00:00:30\nlines 00:00:-1\nlines 99:99:99\nlines 00:60:00\n"
        "lines 00:00:30garbage\n"
        "lines handicap 31 99:99:99\nlines handicap 31 -10:00:00\n"
        "get ExportDetectionLines Handicap-31\n");
    ASSERT_TRUE(
        tarvex.WaitForLine("[Get] ExportDetectionLines Handicap-31", std::chrono::seconds(20)));
    tarvex.Write("quit\n");
    ASSERT_EQ(tarvex.Wait(std::chrono::seconds(20)), 0);

    const std::string gap = "[Message] Temps invalide.<LF>Le format est 'hh:mn:ss' ou 'hh.mm.ss'";
    const std::string passage =
        "[Message] Temps invalide.<LF>Le format est 'hh:mn:ss.ct' ou 'hh.mm.ss.ct'<LF>Les "
        "centièmes de secondes sont facultatifs";
    const std::string created =
        "[Message] Export de données terminé.<LF><LF>Les fichiers "
        "suivants ont été créés :<LF>  " +
        out + "/export-31-1.kep  <LF>  " + out + "/export-31-2.kep  ";
    const std::vector<std::string> expected = {
        "[Set] ExportDetectionLines Delta=00:00:15",
        "[Error] Nothing to export: no detection recorded",
        "[Set] ExportDetectionLines BFtpExport=1",
        "[Set] ExportDetectionLines FtpServersList=vs\\ghost",
        "[Set] ExportDetectionLines ExportPath=/proc/x",
        "[Message] Export failed: no file was written.<LF>  cannot create the folder /proc/x: No "
        "such file or directory (2 files not written)",
        "[Set] ExportDetectionLines ExportPath=" + out,
        created + "<LF><LF>Transfert FTP lancé : vs<LF>FTP server not defined: ghost",
        "[Set] ExportDetectionLines FtpServersList=ghost",
        created + "<LF><LF>Erreur de lancement transfert FTP : FTP server not defined: ghost",
        "[Set] ExportDetectionLines GenericFilename=../../../tmp/x/esc",
        "[Message] Destination filename must be a plain file name: no '/', '\\', '..' nor "
        "control character!",
        gap,
        gap,
        gap,
        gap,
        gap,
        passage,
        passage,
        "[Get] ExportDetectionLines Handicap-31",
    };
    EXPECT_EQ(Tagged(tarvex.Lines()), expected);

    // The failed exports played the error sound; the log names the server
    // label that does not exist.
    const std::vector<std::string>& lines = tarvex.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Sound] 140"), 3);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("### Export des lignes de détections : FTP server not defined: ghost") !=
               std::string::npos;
    }));
    // Two uploads, of the two files written, and nothing else.
    const std::vector<std::string> commands = server.Commands();
    // Only the two files from the successful export reach the server. The /proc/x export and the
    // ghost-only export upload nothing.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.rfind("STOR ", 0) == 0; }),
              2);
    // The second file holds chip 12's read at 10:00:20 alone.
    EXPECT_EQ(ReadWholeFile(server.RootFile("export-31-2.kep")),
              "1\t31\t12\t1\t10:00:20.00\t1\r\n");
    // No transfer error may be logged for any line.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("Erreur transfert FTP"), std::string::npos) << line;
}

}  // namespace

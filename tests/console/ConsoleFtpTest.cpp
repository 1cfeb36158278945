// The console's ftp commands on the real program and a real FTP server: a
// script that defines a server, lists it and downloads a box file, typed in
// one go.
#include "support/CChildProcess.h"
#include "support/CFtpTestServer.h"
#include "support/CTempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

namespace {

// Exact match of a whole line.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Match of any line containing part anywhere.
bool HasLineContaining(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    });
}

TEST(ConsoleFtpTest, AddListFilesAndDownloadRunOneAfterTheOther) {
    CFtpTestServer server;
    ASSERT_TRUE(server.Started());
    // 500 CSV rows followed by a NUL, a 0xFF and a 0x1A byte, so only a byte-exact download can
    // compare equal at the end.
    std::string box;
    for (int i = 0; i < 500; ++i)
        box += "1;0;" + std::to_string(1000 + i) + ";2026-06-09;10:00:00.000;1;1;1\r\n";
    box += std::string("\0\xff\x1a", 3);
    ::mkdir(server.RootFile("up").c_str(), 0755);
    WriteWholeFile(server.RootFile("up/0001.csv"), box);
    // A file that must never appear in any output line, which is checked in the loop after the
    // downloads.
    WriteWholeFile(server.RootFile("up/0002.txt"), "not a box file");

    CTempDir dir;
    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    // This folder does not exist yet: the download asks whether to create it, and the answer is
    // checked below.
    const std::string folder = dir.File("boxes");
    // Club is added; Spare is refused for its empty quoted user; Old is added and then removed, so
    // the list shows only Club. 0001.csv downloads, 0009.csv is not listed, and the bare "ftp
    // files" is refused with a usage line, which marks the end of the script.
    tarvex.Write("ftp add Club " + server.Site() +
                 " u secret up\n"
                 "ftp add Spare 127.0.0.1 \"\" pw\n"
                 "ftp add Old 127.0.0.1 me pw\n"
                 "ftp remove Old\n"
                 "ftp list\n"
                 "ftp files Club\n"
                 "ftp download Club 0001.csv " +
                 folder +
                 "\n"
                 "ftp download Club 0009.csv " +
                 folder +
                 "\n"
                 "ftp files\n");
    // The last line of the script; `quit` would cut a running download short.
    ASSERT_TRUE(tarvex.WaitForLine("[Error] Usage: ftp list", std::chrono::seconds(30)));
    tarvex.Write("quit\n");
    ASSERT_EQ(tarvex.Wait(std::chrono::seconds(30)), 0);
    const std::vector<std::string>& lines = tarvex.Lines();

    EXPECT_TRUE(HasLine(lines, "[Message] User is empty!"));
    std::vector<std::string> servers;
    for (const std::string& line : lines)
        if (line.rfind("[Ftp] ", 0) == 0) servers.push_back(line);
    // Only Club is listed, as tab-separated label, site, user and directory; the password is not
    // among the fields.
    EXPECT_EQ(servers, (std::vector<std::string>{"[Ftp] Club\t" + server.Site() + "\tu\tup"}));
    // The listed size must be exactly the number of bytes written, trailing bytes included.
    EXPECT_TRUE(
        HasLine(lines, "[Files] File [0001.csv] : " + std::to_string(box.size()) + " bytes"));
    EXPECT_TRUE(HasLine(lines, "[Question] Folder<LF>    " + folder +
                                   "  <LF>does not exist.<LF>Create it? -> Yes"));
    EXPECT_TRUE(HasLine(lines, "[Message] Download done"));
    // The downloaded file is saved in the chosen folder under the MACSHA_ prefix.
    EXPECT_TRUE(HasLine(lines, "[Downloaded] " + folder + "/MACSHA_0001.csv"));
    EXPECT_TRUE(HasLine(lines, "[Error] No file 0009.csv listed on Club"));
    EXPECT_TRUE(ReadWholeFile(folder + "/MACSHA_0001.csv") == box);
    // The password and the non-box file must never appear in any line of output.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("0002.txt"), std::string::npos) << line;
    }
    // Every line came before the exit: the commands waited for each other.
    const auto download =
        std::find(lines.begin(), lines.end(), "[Downloaded] " + folder + "/MACSHA_0001.csv");
    const auto usage = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("[Error] Usage: ftp list", 0) == 0;
    });
    ASSERT_NE(usage, lines.end());
    // Output order must follow script order: the download ends before the usage error, and the
    // usage error comes before the module's exit line.
    EXPECT_LT(download, usage);
    const auto exit = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("+ Sortie du module") != std::string::npos;
    });
    EXPECT_LT(usage, exit);
    // The server definitions persist in FtpServers.dat under the data directory.
    EXPECT_NE(ReadWholeFile(dir.File("data/FtpServers.dat")).find("Club\t"), std::string::npos);
}

// An export of detection lines with the FTP choice on: one upload per file
// and per chosen server, files first, servers in the order chosen, each file
// arriving whole under its own name.
TEST(ConsoleFtpTest, AnExportUploadsEachFileToEachChosenServerInTurn) {
    CFtpTestServer server;
    ASSERT_TRUE(server.Started());
    ::mkdir(server.RootFile("up").c_str(), 0755);
    ::mkdir(server.RootFile("res").c_str(), 0755);

    CTempDir dir;
    ::mkdir(dir.File("data").c_str(), 0700);
    // Declares detector 31, so the three inserts that follow are accepted.
    WriteWholeFile(dir.File("data/Tarvex.ini"),
                   "[IpicoBoxes]\r\nBoxHost0=127.0.0.1\r\nBoxPort0=1\r\nBoxIdDetector0=31\r\n");
    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C", "TMPDIR=" + dir.Path()});
    const std::string out = dir.File("out");
    tarvex.Write("insert 12 10:00:00 31 0\ninsert 12 10:00:40 31 0\ninsert 9 10:00:50 31 0\n");
    ASSERT_TRUE(tarvex.WaitForLine("[Count] 3 detections recorded"));
    // Club uploads to "up" and Results to "res". The list is backslash-separated, and the export
    // path, the Delta and the FTP switch are set before "lines export".
    tarvex.Write("ftp add Club " + server.Site() + " u secret up\n" + "ftp add Results " +
                 server.Site() + " u secret res\n" + "set ExportDetectionLines ExportPath " + out +
                 "\n" + "set ExportDetectionLines Delta 00:00:15\n" +
                 "set ExportDetectionLines BFtpExport 1\n" +
                 "set ExportDetectionLines FtpServersList Club\\Results\n" + "lines export\n");
    // Waits for the rename that gives the second file its final name, allowing up to 30000 on the
    // server's own bound.
    ASSERT_TRUE(server.WaitForCommand("RNTO export-31-2.kep", 30000));
    // All four ended: the exit would cut a running upload short.
    const auto doneLines = [&tarvex] {
        return std::count_if(
            tarvex.Lines().begin(), tarvex.Lines().end(), [](const std::string& line) {
                return line.find("++ Transfert FTP terminé [") != std::string::npos;
            });
    };
    ASSERT_TRUE(
        WaitUntil([&] { return doneLines() == 4; }, std::chrono::seconds(30),
                  [&tarvex] { tarvex.WaitForLine("\x01", std::chrono::milliseconds(50)); }));
    const std::vector<std::string> commands = server.Commands();
    std::vector<std::string> moves;
    for (const std::string& command : commands)
        if (command.rfind("CWD ", 0) == 0 || command.rfind("RNTO ", 0) == 0)
            moves.push_back(command);
    // Each file is sent to up and then to res before the next file starts, and each upload ends in
    // a rename to its final name.
    EXPECT_EQ(moves, (std::vector<std::string>{
                         "CWD up", "RNTO export-31-1.kep", "CWD res", "RNTO export-31-1.kep",
                         "CWD up", "RNTO export-31-2.kep", "CWD res", "RNTO export-31-2.kep"}));
    tarvex.Write("quit\n");
    ASSERT_EQ(tarvex.Wait(std::chrono::seconds(30)), 0);

    // Both folders must hold exactly the two exports, each byte-equal to its local copy in the
    // export folder.
    for (const char* folder : {"up", "res"}) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(server.RootFile(folder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"export-31-1.kep", "export-31-2.kep"}))
            << folder;
        for (const std::string& name : names)
            EXPECT_EQ(ReadWholeFile(server.RootFile(std::string(folder) + "/" + name)),
                      ReadWholeFile(out + "/" + name))
                << folder << "/" + name;
    }
    int started = 0;
    int done = 0;
    for (const std::string& line : tarvex.Lines()) {
        started += line.find("++ Démarrage transfert FTP [") != std::string::npos;
        done += line.find("++ Transfert FTP terminé [") != std::string::npos;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
    // Every started transfer must also be reported as done, and the password must stay out of
    // every line.
    EXPECT_EQ(started, 4);
    EXPECT_EQ(done, 4);
}

// A server that took the data connection and went silent holds neither
// `quit` nor SIGTERM: the exit cuts the upload short, within the stop bound,
// leaving no file under its own name on the server.
TEST(ConsoleFtpTest, AStalledUploadIsCutShortAtExit) {
    // The same stall is tried under both ways of ending, each with a fresh server, folder and
    // process.
    const std::pair<const char*, std::function<void(CChildProcess&)>> stops[] = {
        {"quit", [](CChildProcess& tarvex) { tarvex.Write("quit\n"); }},
        {"SIGTERM", [](CChildProcess& tarvex) { tarvex.Signal(SIGTERM); }},
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        CFtpTestServer server({.stallTransfers = true});
        ASSERT_TRUE(server.Started());
        CTempDir dir;
        ::mkdir(dir.File("data").c_str(), 0700);
        WriteWholeFile(dir.File("data/Tarvex.ini"),
                       "[IpicoBoxes]\r\nBoxHost0=127.0.0.1\r\nBoxPort0=1\r\nBoxIdDetector0=31\r\n");
        CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                             {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
        tarvex.Write("insert 12 10:00:00 31 0\nftp add Club " + server.Site() +
                     " u secret\nset ExportDetectionLines ExportPath " + dir.File("out") +
                     "\nset ExportDetectionLines Delta 00:00:15\n"
                     "set ExportDetectionLines BFtpExport 1\n"
                     "set ExportDetectionLines FtpServersList Club\nlines export\n");
        // The STOR of the .lock name shows that the upload has begun under its temporary name, and
        // the server then stalls it.
        ASSERT_TRUE(server.WaitForCommand("STOR export-31-1.kep.lock", 30000));
        stop(tarvex);
        // Both ways of ending must exit with 0 within 3 s, even though the transfer never
        // finishes.
        EXPECT_EQ(tarvex.Wait(std::chrono::seconds(3)), 0) << "not ended within 3 s";
        EXPECT_TRUE(HasLineContaining(tarvex.Lines(),
                                      "## FTP upload [export-31-1.kep] to Club cut short at exit"));
        EXPECT_FALSE(std::filesystem::exists(server.RootFile("export-31-1.kep")));
        const std::vector<std::string> commands = server.Commands();
        // No RNFR of the .lock name was sent, so no rename to the final name was even begun.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "RNFR export-31-1.kep.lock"), 0);
    }
}

TEST(ConsoleFtpTest, QuitCutsAStalledDownloadShortAndKeepsTheLocalFile) {
    CFtpTestServer server({.stallTransfers = true});
    ASSERT_TRUE(server.Started());
    WriteWholeFile(server.RootFile("0001.csv"), "1;0;1000;2026-06-09;10:00:00.000;1;1;1\r\n");
    CTempDir dir;
    const std::string folder = dir.File("boxes");
    ::mkdir(folder.c_str(), 0755);
    // An earlier copy under the same name, which the cut download must leave untouched.
    WriteWholeFile(folder + "/MACSHA_0001.csv", "the previous download");
    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    // `status` would answer at once; `ftp list` waits for the download.
    tarvex.Write("ftp add Club " + server.Site() + " u secret\nftp download Club 0001.csv " +
                 folder + "\nftp list\n");
    // The server has received RETR and stalls the transfer, so quit arrives mid-download.
    ASSERT_TRUE(server.WaitForCommand("RETR 0001.csv", 30000));
    tarvex.Write("quit\n");
    EXPECT_EQ(tarvex.Wait(std::chrono::seconds(3)), 0) << "not ended within 3 s";
    EXPECT_TRUE(HasLineContaining(tarvex.Lines(), "## FTP download [0001.csv] cut short at exit"));
    // The queued "ftp list" was still waiting behind the download and is reported as dropped, one
    // command.
    EXPECT_TRUE(
        HasLineContaining(tarvex.Lines(), "## 1 command(s) waiting for FTP dropped at exit"));
    EXPECT_EQ(ReadWholeFile(folder + "/MACSHA_0001.csv"), "the previous download");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The folder holds only the earlier file: nothing partial is left beside it.
    EXPECT_EQ(names, (std::vector<std::string>{"MACSHA_0001.csv"}));
}

}  // namespace

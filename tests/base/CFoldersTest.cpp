/*
 * Tests how CFolders picks its data, configuration, log and documents folders from a given
 * override, a marker file beside the program, and the HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and
 * XDG_DOCUMENTS_DIR variables, and tests the free path helpers. Each test works in its own
 * CTempDir and sets variables through CScopedEnv, which puts them back when it goes out of scope,
 * so no test sees another's environment. The checks cover both the returned path texts and the
 * folders that exist on disk afterwards.
 */
#include "base/CFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "support/CTempDir.h"

namespace fs = std::filesystem;

namespace {

// Sets (or, with nothing, removes) an environment variable for one test and
// puts the old value back afterwards.
class CScopedEnv final {
public:
    // The old value is read before Set overwrites it. A variable that was unset leaves m_old
    // empty, so the destructor unsets it again instead of setting it to an empty text.
    CScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        Set(value);
    }
    ~CScopedEnv() { Set(m_old); }
    // A copy would restore the same variable a second time when it is destroyed, possibly after a
    // later CScopedEnv has changed it.
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* m_name;
    std::optional<std::string> m_old;
};

// symlink_status does not follow links, so a link to a folder does not count; only a real
// directory passes.
bool IsFolder(const std::string& path) { return fs::is_directory(fs::symlink_status(path)); }

}  // namespace

// A given data folder, with its trailing "/" dropped, holds every file, and XDG_DATA_HOME is never
// touched; the test checks this by confirming that the xdg folder was not created.
TEST(CFolders, OverrideHoldsEveryFile) {
    CTempDir dir;
    CScopedEnv dataHome("XDG_DATA_HOME", dir.File("xdg"));
    std::string data = dir.File("given/data");
    CFolders folders(dir.File("program"), data + "/");

    EXPECT_EQ(folders.SharedDataFolder(), data);
    EXPECT_TRUE(IsFolder(data));
    EXPECT_EQ(folders.ConfigurationFilePath(), data + "/Tarvex.ini");
    EXPECT_EQ(folders.FtpServerListPath(), data + "/FtpServers.dat");
    EXPECT_EQ(folders.LogFolder(), data + "/logfiles");
    EXPECT_TRUE(IsFolder(data + "/logfiles"));
    EXPECT_FALSE(fs::exists(dir.File("xdg")));
}

TEST(CFolders, MarkerFileKeepsEverythingBesideTheProgram) {
    CTempDir dir;
    CScopedEnv dataHome("XDG_DATA_HOME", dir.File("xdg"));
    std::string program = dir.File("program");
    ASSERT_TRUE(fs::create_directory(program));
    // An empty _useXPdirs file in the program folder is enough to place everything beside the
    // program.
    WriteWholeFile(program + "/_useXPdirs", "");
    CFolders folders(program);

    EXPECT_EQ(folders.ProgramFolder(), program);
    EXPECT_EQ(folders.ConfigurationFilePath(), program + "/Tarvex.ini");
    EXPECT_EQ(folders.FtpServerListPath(), program + "/FtpServers.dat");
    EXPECT_EQ(folders.LogFolder(), program + "/logfiles");
    EXPECT_TRUE(IsFolder(program + "/logfiles"));
    // The marker is looked for once; its answer holds for the process.
    fs::remove(program + "/_useXPdirs");
    EXPECT_EQ(folders.SharedDataFolder(), program);
    EXPECT_FALSE(fs::exists(dir.File("xdg")));
}

TEST(CFolders, SharedDataFolderFollowsXdgDataHome) {
    CTempDir dir;
    // HOME is pointed into the temporary folder, so the fallback under .local/share is
    // predictable.
    CScopedEnv home("HOME", dir.File("home"));
    const std::string program = dir.File("program");
    {
        // The trailing "/" is dropped before the subpath is added: "xdg/" gives
        // "xdg/Brindle/Tarvex".
        CScopedEnv dataHome("XDG_DATA_HOME", dir.File("xdg/"));
        EXPECT_EQ(CFolders(program).SharedDataFolder(), dir.File("xdg/Brindle/Tarvex"));
        EXPECT_TRUE(IsFolder(dir.File("xdg/Brindle/Tarvex")));
    }
    // An unset, empty or relative XDG_DATA_HOME each falls back to
    // HOME/.local/share/Brindle/Tarvex.
    for (std::optional<std::string> unusable : {std::optional<std::string>(), {""}, {"relative"}}) {
        CScopedEnv dataHome("XDG_DATA_HOME", unusable);
        EXPECT_EQ(CFolders(program).SharedDataFolder(),
                  dir.File("home/.local/share/Brindle/Tarvex"));
    }
    // A folder that cannot be made gives an empty text, as the paths show.
    WriteWholeFile(dir.File("plain"), "");
    // XDG_DATA_HOME names a plain file, so no folder can be made under it. SharedDataFolder is
    // then empty, and the configuration path reduces to "" + "/Tarvex.ini".
    CScopedEnv dataHome("XDG_DATA_HOME", dir.File("plain"));
    CFolders blocked(program);
    EXPECT_EQ(blocked.SharedDataFolder(), "");
    EXPECT_EQ(blocked.ConfigurationFilePath(), "/Tarvex.ini");
}

TEST(CFolders, DocumentsFolder) {
    struct SCase {
        const char* name;
        std::optional<std::string> variable;
        std::optional<std::string> userDirs;  // content of user-dirs.dirs
        std::string expected;                 // "~" stands for HOME
    };
    // The rows give the precedence: a non-empty XDG_DOCUMENTS_DIR first, then the
    // XDG_DOCUMENTS_DIR line of user-dirs.dirs (with $HOME or ${HOME} expanded, CR and trailing
    // "/" removed), then HOME/Documents. Commented-out lines and relative values are skipped, and
    // an empty variable counts as no variable.
    const std::vector<SCase> cases = {
        {"variable wins", "/srv/docs/", "XDG_DOCUMENTS_DIR=\"$HOME/Other\"\n", "/srv/docs"},
        {"user-dirs under home", std::nullopt,
         "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Mes "
         "documents\"\n",
         "~/Mes documents"},
        {"user-dirs braces and CR LF", std::nullopt, "XDG_DOCUMENTS_DIR=\"${HOME}/Docs\"\r\n",
         "~/Docs"},
        {"user-dirs absolute", "", "XDG_DOCUMENTS_DIR=\"/data/docs/\"\n", "/data/docs"},
        {"commented out", std::nullopt, "#XDG_DOCUMENTS_DIR=\"/data/docs\"\n", "~/Documents"},
        {"relative ignored", std::nullopt, "XDG_DOCUMENTS_DIR=\"docs\"\n", "~/Documents"},
        {"no user-dirs file", std::nullopt, std::nullopt, "~/Documents"},
    };
    for (const SCase& c : cases) {
        CTempDir dir;
        CScopedEnv home("HOME", dir.File("home"));
        CScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
        CScopedEnv variable("XDG_DOCUMENTS_DIR", c.variable);
        if (c.userDirs) {
            ASSERT_TRUE(fs::create_directory(dir.File("config")));
            WriteWholeFile(dir.File("config/user-dirs.dirs"), *c.userDirs);
        }
        std::string expected = c.expected;
        // "~/Docs" becomes <temp>/home/Docs, matching the HOME set above.
        if (expected.starts_with("~")) expected = dir.File("home") + expected.substr(1);
        EXPECT_EQ(CFolders(dir.Path()).DocumentsFolder(), expected) << c.name;
    }
}

TEST(CFolders, AGivenDocumentsFolderWinsOverThePlatformsOwn) {
    CTempDir dir;
    // The third constructor argument beats the variable, and its trailing "/" is dropped too.
    CScopedEnv variable("XDG_DOCUMENTS_DIR", "/srv/docs");
    EXPECT_EQ(CFolders(dir.Path(), "", dir.File("rehearsal/Documents/")).DocumentsFolder(),
              dir.File("rehearsal/Documents"));
}

// Each way a data folder can be unusable, and the reason the operator reads.
TEST(CFolders, PrepareSharedDataFolderSaysWhichFolderCannotBeUsedAndWhy) {
    CTempDir dir;
    WriteWholeFile(dir.File("plain"), "");
    // "taken" is a real folder whose logfiles entry is a plain file, so preparing it fails on the
    // log subfolder and the message names that path.
    ASSERT_TRUE(fs::create_directories(dir.File("taken")));
    WriteWholeFile(dir.File("taken/logfiles"), "");
    struct Case {
        std::string given;
        std::optional<std::string> dataHome;  // with no folder given
        std::string error;                    // empty: usable
    };
    // An empty given folder means the XDG_DATA_HOME location is used; an empty expected error
    // marks a usable row.
    const std::vector<Case> cases = {
        {dir.File("new/data"), std::nullopt, ""},
        {"", dir.File("xdg"), ""},
        {dir.File("plain"), std::nullopt,
         "Cannot create the data folder " + dir.File("plain") + ": Not a directory"},
        {dir.File("plain/data"), std::nullopt,
         "Cannot create the data folder " + dir.File("plain/data") + ": Not a directory"},
        {dir.File("taken"), std::nullopt,
         "Cannot create the data folder " + dir.File("taken/logfiles") + ": Not a directory"},
        {"", dir.File("plain"),
         "Cannot create the data folder " + dir.File("plain/Brindle/Tarvex") + ": Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given + " " + c.dataHome.value_or(""));
        CScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        std::string error;
        // Both the result and the error text are checked, so a usable folder must leave the error
        // empty.
        const bool usable = CFolders(dir.File("program"), c.given).PrepareSharedDataFolder(error);
        EXPECT_EQ(usable, c.error.empty());
        EXPECT_EQ(error, c.error);
    }
    // Preparing a usable folder also creates its logfiles subfolder, for both the given and the
    // XDG cases.
    EXPECT_TRUE(IsFolder(dir.File("new/data/logfiles")));
    EXPECT_TRUE(IsFolder(dir.File("xdg/Brindle/Tarvex/logfiles")));
}

TEST(CFolders, ExecutableFolderHoldsThisTestProgram) {
    std::string folder = CFolders::ExecutableFolder();
    // Assumes the test executable is named base_tests.
    EXPECT_TRUE(fs::exists(folder + "/base_tests")) << folder;
}

TEST(CFolderPaths, CreateFolderPath) {
    CTempDir dir;
    WriteWholeFile(dir.File("file"), "");
    EXPECT_TRUE(CreateFolderPath(dir.File("a/b/c")));
    EXPECT_TRUE(IsFolder(dir.File("a/b/c")));
    // Calling it again on existing levels still succeeds.
    EXPECT_TRUE(CreateFolderPath(dir.File("a/b/c")));   // all levels exist
    EXPECT_TRUE(CreateFolderPath(dir.File("a/b/d/")));  // trailing "/"
    EXPECT_TRUE(IsFolder(dir.File("a/b/d")));
    EXPECT_TRUE(CreateFolderPath("/"));
    // An empty path fails, while "/" succeeds because it already exists.
    EXPECT_FALSE(CreateFolderPath(""));
    // Fails when any level of the path is a plain file.
    EXPECT_FALSE(CreateFolderPath(dir.File("file")));  // a plain file is no folder
    EXPECT_FALSE(CreateFolderPath(dir.File("file/sub")));
}

TEST(CFolderPaths, FileNamePart) {
    // Per these rows, the name is the text after the last backslash, or after the last "/" when
    // there is no backslash. A path with no separator gives an empty name, not the whole text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"folder/sub/name.kep", "name.kep"},
        {"C:\\folder\\name.kep", "name.kep"},
        {"back\\slash/wins", "slash/wins"},
        {"/name", "name"},
        {"folder/", ""},
        {"folder\\", ""},
        {"name.kep", ""},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(FileNamePart(path), expected) << path;
}

TEST(CFolderPaths, LongPathName) {
    CTempDir dir;
    ASSERT_TRUE(fs::create_directory(dir.File("real")));
    fs::create_directory_symlink(dir.File("real"), dir.File("link"));
    // An existing path has its links and ".." resolved to the canonical form; a missing path comes
    // back unchanged.
    EXPECT_EQ(LongPathName(dir.File("link/../real")), fs::canonical(dir.File("real")).string());
    EXPECT_EQ(LongPathName(dir.File("missing/x")), dir.File("missing/x"));
}

TEST(CFolderPaths, DeleteFolderContentsStaysInsideTheFolder) {
    CTempDir dir;
    const std::string outside = dir.File("outside");
    const std::string root = dir.File("root");
    // The tree holds links that point outside root, a read-only file and a dot-folder, so the
    // checks can show that deletion stays inside root.
    for (const char* folder : {"outside", "root", "root/sub", "root/sub/deeper", "root/.git"}) {
        ASSERT_TRUE(fs::create_directory(dir.File(folder)));
    }
    for (const char* file : {"outside/precious", "root/file", "root/.hidden", "root/sub/file",
                             "root/sub/deeper/file", "root/.git/config"}) {
        WriteWholeFile(dir.File(file), "x");
    }
    // The read-only file is still expected to go, since only the dot-folder and its file remain.
    ASSERT_EQ(::chmod(dir.File("root/file").c_str(), 0444), 0);
    fs::create_directory_symlink(outside, root + "/folderlink");
    fs::create_directory_symlink(outside, root + "/sub/deeper/folderlink");
    fs::create_symlink(outside + "/precious", root + "/filelink");

    // The dot-folder stays, so the folder itself cannot go either.
    EXPECT_FALSE(DeleteFolderContents(root, true));
    // The recursive listing should show exactly .git and .git/config. The links are gone, and
    // precious is untouched, so they were removed without being followed.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        left.push_back(fs::relative(entry.path(), root).string());
    }
    EXPECT_EQ(left.size(), 2u);
    EXPECT_TRUE(fs::exists(root + "/.git/config"));
    EXPECT_EQ(ReadWholeFile(outside + "/precious"), "x");

    fs::remove_all(root + "/.git");
    WriteWholeFile(root + "/again", "x");
    // With false, the contents go but root itself stays; with true, root goes too. On a root that
    // no longer exists, the call returns false.
    EXPECT_TRUE(DeleteFolderContents(root, false));
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_TRUE(DeleteFolderContents(root, true));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_FALSE(DeleteFolderContents(root, false));
    EXPECT_EQ(ReadWholeFile(outside + "/precious"), "x");
}

#pragma once

#include <string>
#include <string_view>

// Where the program's files live.
//
// The shared data folder holds the configuration file, the FTP server list and
// the log folder. It is, in this order of preference:
// - the folder given on the command line (--data-dir), created when missing;
// - the program folder, when a file "_useXPdirs" stands in it (a portable
//   install; looked for once, when the object is built);
// - $XDG_DATA_HOME (default ~/.local/share) + "/Brindle/Tarvex", created with
//   every missing level.
// A folder that cannot be created gives an empty text; the paths built on it
// then point at the root folder. Start-up therefore calls
// PrepareSharedDataFolder() first and refuses to run on such a folder.
//
// Folder texts never end with "/".
class CFolders final {
public:
    // `documentsFolderOverride`, when given, replaces the platform's documents
    // folder (a rehearsal keeps its files away from a real race's).
    explicit CFolders(std::string programFolder, std::string dataFolderOverride = {},
                      std::string documentsFolderOverride = {});

    // Makes the shared data folder and its log folder, and checks that both
    // can be written. False, with the folder and the reason in `error`, when
    // they cannot: nothing of the program's may be saved anywhere else.
    bool PrepareSharedDataFolder(std::string& error) const;

    // The folder of the running executable (from /proc/self/exe); empty when
    // the system cannot tell.
    static std::string ExecutableFolder();

    const std::string& ProgramFolder() const { return m_programFolder; }
    std::string SharedDataFolder() const;
    // SharedDataFolder() + "/logfiles", created when missing.
    std::string LogFolder() const;
    // SharedDataFolder() + "/Tarvex.ini".
    std::string ConfigurationFilePath() const;
    // SharedDataFolder() + "/FtpServers.dat".
    std::string FtpServerListPath() const;

    // The override when given; else $XDG_DOCUMENTS_DIR when set, else the
    // XDG_DOCUMENTS_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs (default
    // ~/.config), else ~/Documents. Not created.
    std::string DocumentsFolder() const;

private:
    std::string m_programFolder;
    std::string m_override;
    std::string m_documentsOverride;
    bool m_useProgramFolder = false;
};

// Creates every missing level of `path` (one trailing "/" ignored); true when
// the folder exists afterwards. A plain file in the way is a failure.
bool CreateFolderPath(const std::string& path);

// The text after the last "\" or, failing that, the last "/"; empty when the
// path holds neither or ends with one.
std::string FileNamePart(std::string_view path);

// The canonical absolute form of an existing path (links resolved); the input
// itself when it cannot be resolved.
std::string LongPathName(const std::string& path);

// Deletes the plain files of `folder` and, recursively, its sub-folders whose
// name does not begin with "." (those are left whole); then the folder itself
// when `removeFolder` is set. A symbolic link is deleted as a link and never
// followed, so nothing outside the folder is touched. True when everything
// asked for was deleted.
bool DeleteFolderContents(const std::string& folder, bool removeFolder);

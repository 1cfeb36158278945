/*
 * Works out the program's folders on Linux. The shared data folder comes from an override, from a
 * marker file in the program folder, or from the XDG data home. The documents folder comes from an
 * override, the environment, user-dirs.dirs or the home folder. Helpers read environment variables
 * and the password database, and create folder chains level by level. Other helpers delete folder
 * trees through descriptors opened relative to their parent. Each path accessor calls
 * SharedDataFolder() anew, which may create folders. PrepareSharedDataFolder() is where failures
 * are reported with a reason.
 */
#include "base/CFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "base/CFileDescriptor.h"

namespace {

// A lone "/" is kept so the root stays the root; "/a//" becomes "/a".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// When HOME is unset or empty, falls back to the password entry of the real user ID. Returns empty
// when neither gives a folder.
std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty()) return WithoutTrailingSlash(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return WithoutTrailingSlash(found->pw_dir);
    }
    return "";
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rules say to ignore a relative one), else the home-based default.
std::string XdgFolder(const char* variable, const char* homeRelativeDefault) {
    std::string value = Environment(variable);
    if (!value.empty() && value.front() == '/') return WithoutTrailingSlash(value);
    std::string home = HomeFolder();
    return home.empty() ? "" : home + "/" + homeRelativeDefault;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The value of `XDG_DOCUMENTS_DIR="..."` in a user-dirs.dirs file, "$HOME"
// expanded; empty when the file or the line is missing.
std::string DocumentsFromUserDirs(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        // Dropping a trailing CR lets files with Windows line ends match too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string_view text = line;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        if (!text.starts_with(kKey)) continue;
        text.remove_prefix(kKey.size());
        std::string value;
        // A quoted value ends at the next unescaped quote. A backslash takes the character after
        // it literally, so an escaped quote stays in the value.
        if (!text.empty() && text.front() == '"') {
            for (size_t i = 1; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                value += text[i];
            }
        } else {
            value = std::string(text);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
        }
        // Only a whole leading $HOME or ${HOME} component is replaced: "$HOME/Docs" becomes home +
        // "/Docs", while "$HOMEX" is left as it is and then rejected as relative.
        for (std::string_view home : {"$HOME", "${HOME}"}) {
            if (value.starts_with(home) &&
                (value.size() == home.size() || value[home.size()] == '/')) {
                value = HomeFolder() + value.substr(home.size());
                break;
            }
        }
        // The first matching line decides. An empty or relative value gives empty, and later lines
        // are not read.
        if (value.empty() || value.front() != '/') return "";
        return WithoutTrailingSlash(value);
    }
    return "";
}

// Deletes what DeleteFolderContents() promises, relative to an open folder, so
// that a sub-folder swapped for a link while we work is not followed either.
bool DeleteContentsAt(CFileDescriptor folder) {
    // On success fdopendir() takes over the descriptor. On failure `folder` still owns it and
    // closes it on return.
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(folder.Get()), &::closedir);
    if (!listing) return false;
    const int folderFd = folder.Release();  // closedir() closes it now
    bool complete = true;
    // Names are collected before anything is deleted, so unlinking entries cannot disturb the
    // readdir() walk.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing.get())) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    for (const std::string& name : names) {
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW reports a link itself, so a link to a folder is not a folder here
        // and is unlinked below.
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            complete = false;
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (::unlinkat(folderFd, name.c_str(), 0) != 0) complete = false;
            continue;
        }
        // Skipped dot sub-folders do not mark the result incomplete, but they keep their parent
        // non-empty, so the later AT_REMOVEDIR or rmdir() of that parent fails.
        if (name.front() == '.') continue;
        CFileDescriptor child(
            ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child.IsOpen() || !DeleteContentsAt(std::move(child)) ||
            ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) {
            complete = false;
        }
    }
    return complete;
}

}  // namespace

// The marker is looked for once here; adding or removing it later does not change this object.
CFolders::CFolders(std::string programFolder, std::string dataFolderOverride,
                   std::string documentsFolderOverride)
    : m_programFolder(WithoutTrailingSlash(std::move(programFolder))),
      m_override(WithoutTrailingSlash(std::move(dataFolderOverride))),
      m_documentsOverride(WithoutTrailingSlash(std::move(documentsFolderOverride))) {
    struct stat info {};
    m_useProgramFolder = ::stat((m_programFolder + "/_useXPdirs").c_str(), &info) == 0;
}

std::string CFolders::ExecutableFolder() {
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink() adds no terminator and may cut the path at the buffer size minus one; the
    // returned length sets the string's size.
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return "";
    std::string path(buffer.data(), static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Chooses the folder with the same precedence as SharedDataFolder(), but names the reason for a
// failure instead of returning empty.
bool CFolders::PrepareSharedDataFolder(std::string& error) const {
    std::string folder;
    if (!m_override.empty()) {
        folder = m_override;
    } else if (m_useProgramFolder) {
        folder = m_programFolder;
    } else {
        const std::string base = XdgFolder("XDG_DATA_HOME", ".local/share");
        if (base.empty()) {
            error = "No data folder: neither XDG_DATA_HOME nor a home folder is set";
            return false;
        }
        folder = base + "/Brindle/Tarvex";
    }
    for (const std::string& path : {folder, folder + "/logfiles"}) {
        // Cleared so that a failure that sets no error of its own maps to ENOTDIR below, rather
        // than to a stale value.
        errno = 0;
        if (!CreateFolderPath(path)) {
            // A plain file in the way leaves mkdir()'s EEXIST behind.
            const int reason = errno == EEXIST || errno == 0 ? ENOTDIR : errno;
            error = "Cannot create the data folder " + path + ": " + std::strerror(reason);
            return false;
        }
        // access() checks with the real user ID; X_OK is needed to create or open entries inside
        // the folder.
        if (::access(path.c_str(), W_OK | X_OK) != 0) {
            error = "Cannot write in the data folder " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::string CFolders::SharedDataFolder() const {
    // An override that cannot be created gives empty. The program folder is returned without being
    // created or checked.
    if (!m_override.empty()) return CreateFolderPath(m_override) ? m_override : "";
    if (m_useProgramFolder) return m_programFolder;
    std::string base = XdgFolder("XDG_DATA_HOME", ".local/share");
    if (base.empty()) return "";
    std::string folder = base + "/Brindle/Tarvex";
    return CreateFolderPath(folder) ? folder : "";
}

std::string CFolders::LogFolder() const {
    std::string folder = SharedDataFolder() + "/logfiles";
    // The result is ignored: callers get the path even when the folder could not be made.
    CreateFolderPath(folder);
    return folder;
}

std::string CFolders::ConfigurationFilePath() const { return SharedDataFolder() + "/Tarvex.ini"; }

std::string CFolders::FtpServerListPath() const { return SharedDataFolder() + "/FtpServers.dat"; }

std::string CFolders::DocumentsFolder() const {
    if (!m_documentsOverride.empty()) return m_documentsOverride;
    std::string fromEnvironment = Environment("XDG_DOCUMENTS_DIR");
    // Unlike the XdgFolder() values, a relative $XDG_DOCUMENTS_DIR is taken as it stands.
    if (!fromEnvironment.empty()) return WithoutTrailingSlash(fromEnvironment);
    std::string config = XdgFolder("XDG_CONFIG_HOME", ".config");
    if (!config.empty()) {
        std::string fromFile = DocumentsFromUserDirs(config + "/user-dirs.dirs");
        if (!fromFile.empty()) return fromFile;
    }
    // With no home folder this gives "/Documents".
    return HomeFolder() + "/Documents";
}

bool CreateFolderPath(const std::string& path) {
    if (path.empty()) return false;
    std::string folder = path;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The whole path is tried first. Only when that fails are the prefixes walked, e.g. "/a/b/c"
    // tries "/a", "/a/b", then "/a/b/c" (npos takes the whole string), accepting EEXIST at each
    // level.
    if (::mkdir(folder.c_str(), 0777) == 0) return true;
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        std::string prefix = folder.substr(0, at);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
    }
    // mkdir() also says EEXIST for a plain file of that name.
    return IsFolder(folder);
}

std::string FileNamePart(std::string_view path) {
    // A backslash anywhere wins over slashes, so "a/b\c/d" gives "c/d".
    size_t separator = path.rfind('\\');
    if (separator == std::string_view::npos) separator = path.rfind('/');
    if (separator == std::string_view::npos) return "";
    return std::string(path.substr(separator + 1));
}

std::string LongPathName(const std::string& path) {
    // With a null buffer realpath() allocates the result, which has to be released with free().
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string result = resolved;
    std::free(resolved);
    return result;
}

bool DeleteFolderContents(const std::string& folder, bool removeFolder) {
    // The top folder is opened without O_NOFOLLOW, so a link given as `folder` is followed; only
    // the entries inside it are never followed.
    CFileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen()) return false;
    bool complete = DeleteContentsAt(std::move(fd));
    // rmdir() needs an empty folder, so a kept dot sub-folder or any failed deletion makes it
    // fail.
    if (removeFolder && ::rmdir(folder.c_str()) != 0) complete = false;
    return complete;
}

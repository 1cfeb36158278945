#include "base/CAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/CFileDescriptor.h"

namespace {

std::atomic<unsigned> g_tempCounter{0};

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " " + path + ": " + std::strerror(err);
}

// Closes the descriptor and removes the temporary file unless the rename made
// it the target: whatever way we leave Replace(), no temporary file stays.
class CTempFileGuard final {
public:
    CTempFileGuard(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    ~CTempFileGuard() {
        m_fd.Close();
        if (!m_committed) ::unlink(m_path.c_str());
    }
    CTempFileGuard(const CTempFileGuard&) = delete;
    CTempFileGuard& operator=(const CTempFileGuard&) = delete;

    int Fd() const { return m_fd.Get(); }
    const std::string& Path() const { return m_path; }
    // Closed before the rename so that a close error can still fail the save.
    int Close() { return m_fd.Close(); }
    void Commit() { m_committed = true; }

private:
    CFileDescriptor m_fd;
    std::string m_path;
    bool m_committed = false;
};

int FsyncRetry(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace

bool CAtomicFile::Replace(const std::string& path, std::string_view content, mode_t newFileMode,
                          std::string* error) {
    return Write(path, content, newFileMode, false, error);
}

bool CAtomicFile::ReplaceWithMode(const std::string& path, std::string_view content, mode_t mode,
                                  std::string* error) {
    return Write(path, content, mode, true, error);
}

bool CAtomicFile::Write(const std::string& path, std::string_view content, mode_t newFileMode,
                        bool forceMode, std::string* error) {
    if (path.empty()) {
        if (error) *error = "empty file name";
        return false;
    }

    // A symbolic link is replaced by the new file, never written through: the
    // file it names may be any file of the system, and Tarvex often runs as
    // root. The link's own mode and owner mean nothing, so the new file is
    // made as a new one.
    struct stat existing {};
    const bool exists = ::lstat(path.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode);
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            SetError(error, "cannot replace", path, EISDIR);
            return false;
        }
        // The rename would go through a read-only file as long as the folder is
        // writable; a file its owner made read-only must stay as it is.
        if (::access(path.c_str(), W_OK) != 0) {
            SetError(error, "cannot write", path, errno);
            return false;
        }
    }

    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);

    // The temporary file must sit in the target's folder: rename() is atomic
    // only within one file system.
    int fd = -1;
    std::string tempPath;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath = prefix + "." + base + "." + std::to_string(::getpid()) + "." +
                   std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    exists && !forceMode ? (existing.st_mode & 07777) : (newFileMode & 07777));
        if (fd < 0 && errno != EEXIST && errno != EINTR) break;
    }
    if (fd < 0) {
        SetError(error, "cannot create a temporary file for", path, errno);
        return false;
    }
    CTempFileGuard temp(fd, tempPath);

    if (forceMode) {
        // Exactly that mode, whatever the umask took away or added.
        ::fchmod(temp.Fd(), newFileMode & 07777);
    } else if (exists) {
        // open() applied the umask; the existing file's mode is what counts.
        ::fchmod(temp.Fd(), existing.st_mode & 07777);
    }
    if (exists) {
        // Keeps the owner when root saves a user's file; for anyone else this
        // fails harmlessly, the file being theirs already.
        [[maybe_unused]] int chownResult = ::fchown(temp.Fd(), existing.st_uid, existing.st_gid);
    }

    int err = 0;
    if (!WriteAll(temp.Fd(), content, err)) {
        SetError(error, "cannot write", tempPath, err);
        return false;
    }
    if (FsyncRetry(temp.Fd()) != 0) {
        SetError(error, "cannot flush", tempPath, errno);
        return false;
    }
    if (temp.Close() != 0) {
        SetError(error, "cannot close", tempPath, errno);
        return false;
    }
    if (::rename(temp.Path().c_str(), path.c_str()) != 0) {
        SetError(error, "cannot rename over", path, errno);
        return false;
    }
    temp.Commit();

    // Makes the rename itself durable. The new content is in place already, so
    // a folder that cannot be synced (some file systems refuse) is no failure.
    CFileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.IsOpen()) FsyncRetry(folderFd.Get());
    return true;
}

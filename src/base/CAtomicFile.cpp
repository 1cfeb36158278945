#include "base/CAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// One counter for every temporary name of the process: two writers of one
// target never meet on a name, and O_EXCL refuses any file already there.
std::atomic<unsigned> g_tempCounter{0};

int FsyncRetry(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

CAtomicFile::CAtomicFile(const std::string& path, mode_t newFileMode, EMode mode, EFlush flush)
    : m_path(path), m_flush(flush) {
    if (path.empty()) {
        m_errno = ENOENT;
        m_error = "empty file name";
        return;
    }

    // A symbolic link is replaced by the new file, never written through: the
    // file it names may be any file of the system, and Tarvex often runs as
    // root. The link's own mode and owner mean nothing, so the new file is
    // made as a new one.
    struct stat existing {};
    const bool exists = ::lstat(path.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode);
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            Fail("cannot replace", path, EISDIR);
            return;
        }
        // The rename would go through a read-only file as long as the folder is
        // writable; a file its owner made read-only must stay as it is.
        if (::access(path.c_str(), W_OK) != 0) {
            Fail("cannot write", path, errno);
            return;
        }
    }
    const bool keepExisting = exists && mode == EMode::KeepExisting;
    const mode_t wanted = (keepExisting ? existing.st_mode : newFileMode) & 07777;

    // The temporary file must sit in the target's folder: rename() is atomic
    // only within one file system.
    const size_t slash = path.rfind('/');
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100 && !m_fd.IsOpen(); ++attempt) {
        m_tempPath = prefix + "." + base + "." + std::to_string(::getpid()) + "." +
                     std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
        m_fd = CFileDescriptor(
            ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, wanted));
        if (!m_fd.IsOpen() && errno != EEXIST && errno != EINTR) break;
    }
    if (!m_fd.IsOpen()) {
        const int err = errno;
        m_tempPath.clear();
        Fail("cannot create a temporary file for", path, err);
        return;
    }

    // open() applied the umask; an exact mode, or the existing file's, is
    // what counts.
    if (mode == EMode::Exactly || keepExisting) ::fchmod(m_fd.Get(), wanted);
    if (exists) {
        // Keeps the owner when root saves a user's file; for anyone else this
        // fails harmlessly, the file being theirs already.
        [[maybe_unused]] int chownResult = ::fchown(m_fd.Get(), existing.st_uid, existing.st_gid);
    }
}

CAtomicFile::~CAtomicFile() {
    m_fd.Close();
    if (!m_committed && !m_tempPath.empty()) ::unlink(m_tempPath.c_str());
}

bool CAtomicFile::Fail(const std::string& what, const std::string& file, int err) {
    if (m_errno == 0) {
        m_errno = err;
        m_error = what + " " + file + ": " + std::strerror(err);
    }
    return false;
}

bool CAtomicFile::Write(std::string_view content) {
    if (m_errno != 0 || !m_fd.IsOpen()) return false;
    int err = 0;
    if (!WriteAll(m_fd.Get(), content, err)) return Fail("cannot write", m_tempPath, err);
    return true;
}

bool CAtomicFile::Commit() {
    if (m_errno != 0 || !m_fd.IsOpen()) return false;
    if (m_flush == EFlush::ToDisk && FsyncRetry(m_fd.Get()) != 0)
        return Fail("cannot flush", m_tempPath, errno);
    // Closed before the rename so that a close error can still fail the save.
    if (m_fd.Close() != 0) return Fail("cannot close", m_tempPath, errno);
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        return Fail("cannot rename over", m_path, errno);
    m_committed = true;

    // Makes the rename itself durable. The new content is in place already, so
    // a folder that cannot be synced (some file systems refuse) is no failure.
    if (m_flush == EFlush::ToDisk) {
        CFileDescriptor folder(
            ::open(FolderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.IsOpen()) FsyncRetry(folder.Get());
    }
    return true;
}

bool CAtomicFile::Replace(const std::string& path, std::string_view content, mode_t newFileMode,
                          std::string* error, EFlush flush) {
    CAtomicFile file(path, newFileMode, EMode::KeepExisting, flush);
    if (file.Write(content) && file.Commit()) return true;
    if (error) *error = file.Error();
    return false;
}

bool CAtomicFile::ReplaceWithMode(const std::string& path, std::string_view content, mode_t mode,
                                  std::string* error) {
    CAtomicFile file(path, mode, EMode::Exactly);
    if (file.Write(content) && file.Commit()) return true;
    if (error) *error = file.Error();
    return false;
}

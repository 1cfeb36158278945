#include "base/NoFollowFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

CFileDescriptor OpenRetry(const std::string& path, int flags, mode_t mode = 0) {
    CFileDescriptor fd;
    do {
        fd = CFileDescriptor(::open(path.c_str(), flags, mode));
    } while (!fd.IsOpen() && errno == EINTR);
    return fd;
}

}  // namespace

std::optional<std::string> SymbolicLinkTarget(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    target.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return target;
}

CFileDescriptor OpenForAppendNoFollow(const std::string& path, mode_t mode, bool* replacedLink) {
    constexpr int kFlags = O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (replacedLink) *replacedLink = false;
    CFileDescriptor fd = OpenRetry(path, kFlags, mode);
    // ELOOP is also what a link loop gives; lstat() tells a link from the rest.
    if (fd.IsOpen() || errno != ELOOP || !SymbolicLinkTarget(path)) return fd;
    if (::unlink(path.c_str()) != 0) return fd;
    if (replacedLink) *replacedLink = true;
    // O_EXCL: a link planted again between the unlink and here is not followed.
    return OpenRetry(path, kFlags | O_EXCL, mode);
}

void SetModeNoFollow(const std::string& path, mode_t mode) {
    // Through a descriptor opened without following a link, so that a link
    // swapped in after a check cannot pass the change on to another file.
    // O_NONBLOCK: a FIFO put there must not hold the program.
    const CFileDescriptor fd = OpenRetry(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    if ((info.st_mode & 07777) != mode) ::fchmod(fd.Get(), mode);
}

#include "base/CInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

std::optional<sockaddr_un> SocketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

}  // namespace

bool CInstanceLock::Acquire(const std::string& lockFilePath) {
    Release();
    // O_NOFOLLOW: in a shared temporary folder another user could plant a link.
    const int fd = open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;

    // Holding the lock, the socket's name is ours: one left by a copy that
    // crashed goes (unlink removes a planted link, never what it names).
    const std::string path = SocketPath(lockFilePath);
    const std::optional<sockaddr_un> address = SocketAddress(path);
    if (!address) return true;
    unlink(path.c_str());
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) return true;
    // No access for others: sending needs write access to it. (The umask,
    // shared by every thread, is left alone; a request is harmless anyway.)
    if (bind(socket, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        chmod(path.c_str(), 0600) != 0) {
        unlink(path.c_str());
        close(socket);
        return true;
    }
    m_socket = socket;
    m_socketPath = path;
    return true;
}

void CInstanceLock::Release() {
    if (m_socket >= 0) {
        unlink(m_socketPath.c_str());
        close(m_socket);
        m_socket = -1;
        m_socketPath.clear();
    }
    if (m_fd < 0) return;
    flock(m_fd, LOCK_UN);
    close(m_fd);
    m_fd = -1;
}

bool CInstanceLock::TakeBringForwardRequest() {
    if (m_socket < 0) return false;
    bool asked = false;
    char message[64];
    // Bounded: a flood of requests is read a batch per call.
    for (int i = 0; i < 64; ++i) {
        const ssize_t size = recv(m_socket, message, sizeof message, MSG_DONTWAIT);
        if (size < 0) break;
        const size_t length = std::strlen(kBringForward);
        asked |=
            static_cast<size_t>(size) == length && std::memcmp(message, kBringForward, length) == 0;
    }
    return asked;
}

bool CInstanceLock::AskHolderToComeForward(const std::string& lockFilePath) {
    const std::optional<sockaddr_un> address = SocketAddress(SocketPath(lockFilePath));
    if (!address) return false;
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return false;
    const ssize_t sent = sendto(socket, kBringForward, std::strlen(kBringForward), MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    close(socket);
    return sent >= 0;
}

std::string CInstanceLock::DefaultPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/Tarvex.mtx";
    return "/tmp/Tarvex-" + std::to_string(getuid()) + ".mtx";
}

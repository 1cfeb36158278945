#pragma once

#include <string>

// Guards against a second copy of the program for the same user: an advisory
// lock on a file in the user's runtime folder. The system drops the lock when
// the process ends, however it ends, so a crash never blocks the next start.
//
// Beside the lock file, the holder listens on a local datagram socket (the
// lock's path + ".sock", readable by the user only) for the second copy's
// request to bring its window to the front. The holder reads it when it
// asks, never blocking: no thread of its own.
class CInstanceLock {
public:
    // The request's text: the window message of the same purpose.
    static constexpr const char* kBringForward = "WM_TQ_POPFRONT";

    CInstanceLock() = default;
    ~CInstanceLock() { Release(); }
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // True when this process now holds the lock; false when another process
    // holds it or the lock file cannot be opened. The holder listens for
    // requests when it can make its socket (the lock holds without it).
    bool Acquire(const std::string& lockFilePath);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // Whether a request to come to the front arrived since the last call
    // (several count as one). Never blocks.
    bool TakeBringForwardRequest();
    // Asks the holder of the lock at `lockFilePath` to bring its window to
    // the front; false when nobody listens there.
    static bool AskHolderToComeForward(const std::string& lockFilePath);

    // "$XDG_RUNTIME_DIR/Tarvex.mtx", or a per-user file in the temporary folder.
    static std::string DefaultPath();

private:
    static std::string SocketPath(const std::string& lockFilePath) {
        return lockFilePath + ".sock";
    }

    int m_fd = -1;
    int m_socket = -1;
    std::string m_socketPath;
};

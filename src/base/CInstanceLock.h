#pragma once

#include <string>

// Guards against a second copy of the program for the same user: an advisory
// lock on a file in the user's runtime folder. The system drops the lock when
// the process ends, however it ends, so a crash never blocks the next start.
class CInstanceLock {
public:
    CInstanceLock() = default;
    ~CInstanceLock() { Release(); }
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // True when this process now holds the lock; false when another process
    // holds it or the lock file cannot be opened.
    bool Acquire(const std::string& lockFilePath);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // "$XDG_RUNTIME_DIR/Tarvex.mtx", or a per-user file in the temporary folder.
    static std::string DefaultPath();

private:
    int m_fd = -1;
};

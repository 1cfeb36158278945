#pragma once

#include "ftp/CFtpClient.h"

#include <mutex>

// The FTP session a worker thread is running, within reach of the thread that
// may have to cut it short: a stale listing, the progress window's Cancel,
// the program's exit. The one place where a running transfer is cancelled.
class CFtpClientSlot final {
public:
    // Worker: `client` runs from now on; cancelled at once when the slot is
    // already closed.
    void Enter(CFtpClient& client);
    // Worker: `client` has finished.
    void Leave();

    // Any thread: the running session fails as soon as it can. True when one
    // was running.
    bool CancelRunning();
    // Any thread: the running session and every later one fail at once.
    // True when one was running.
    bool Close();

private:
    std::mutex m_mutex;
    CFtpClient* m_client = nullptr;
    bool m_closed = false;
};

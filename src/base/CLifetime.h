#pragma once

#include "base/CHost.h"

#include <functional>
#include <memory>
#include <utility>

// The owner's half of "run this on the window thread later, if I still
// exist": a worker thread posts through its owner's lifetime, and the task
// runs only if the owner has not ended it (or been destroyed) by the time the
// window thread takes it. The check happens on the window thread, where owners
// are destroyed, so a task never runs on a half-destroyed owner.
//
// Threads: Post from any thread; End and the destructor on the window thread.
class CLifetime final {
public:
    CLifetime() = default;
    CLifetime(const CLifetime&) = delete;
    CLifetime& operator=(const CLifetime&) = delete;

    void Post(CHost& host, std::function<void()> task) const {
        host.Post([alive = std::weak_ptr<const char>(m_alive), task = std::move(task)] {
            if (!alive.expired()) task();
        });
    }
    // Tasks posted and not yet run are dropped from now on.
    void End() { m_alive.reset(); }
    bool HasEnded() const { return m_alive == nullptr; }

private:
    std::shared_ptr<const char> m_alive = std::make_shared<const char>();
};

#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

// Items that worker threads hand over to the window thread, which takes them
// all at once on its tick. A push takes a short lock and never wakes the
// window thread: at a mass start a wake-up per item would cost more than the
// items themselves, and a refresh every few hundredths of a second is as live
// as an operator can see.
//
// Threads: Push, Size and Clear from any thread; Take on the window thread.
template <typename T>
class CWindowQueue final {
public:
    CWindowQueue() = default;
    CWindowQueue(const CWindowQueue&) = delete;
    CWindowQueue& operator=(const CWindowQueue&) = delete;

    // Returns how many items wait now, this one included.
    size_t Push(T item) {
        const std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
        return m_items.size();
    }

    // Everything pushed since the last call, in the order of the pushes.
    std::vector<T> Take() {
        std::vector<T> items;
        const std::lock_guard lock(m_mutex);
        items.swap(m_items);
        return items;
    }

    size_t Size() const {
        const std::lock_guard lock(m_mutex);
        return m_items.size();
    }

    void Clear() {
        std::vector<T> dropped;
        const std::lock_guard lock(m_mutex);
        dropped.swap(m_items);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<T> m_items;
};

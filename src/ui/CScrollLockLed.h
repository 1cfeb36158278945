#pragma once

#include <memory>

struct _XDisplay;

// The keyboard's Scroll Lock light on an X11 display, read through XKB on a
// connection of its own (Qt's own connection is not public API). Qt-free.
class CScrollLockLed final {
public:
    // Connects to the display named by DISPLAY; without one, IsOn() is false.
    CScrollLockLed();
    ~CScrollLockLed();
    CScrollLockLed(const CScrollLockLed&) = delete;
    CScrollLockLed& operator=(const CScrollLockLed&) = delete;

    bool IsConnected() const { return m_display != nullptr; }
    // One round trip to the X server.
    bool IsOn() const;

private:
    struct CDisplayCloser {
        void operator()(_XDisplay* display) const;
    };
    std::unique_ptr<_XDisplay, CDisplayCloser> m_display;
    unsigned long m_indicatorName = 0;  // the "Scroll Lock" atom
};

#include "ui/CScrollLockLed.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

void CScrollLockLed::CDisplayCloser::operator()(_XDisplay* display) const {
    XCloseDisplay(display);
}

CScrollLockLed::CScrollLockLed() : m_display(XOpenDisplay(nullptr)) {
    // The indicator's name is the standard one of XKB keyboard descriptions.
    if (m_display) m_indicatorName = XInternAtom(m_display.get(), "Scroll Lock", False);
}

CScrollLockLed::~CScrollLockLed() = default;

bool CScrollLockLed::IsOn() const {
    if (!m_display || m_indicatorName == None) return false;
    int index = 0;
    Bool on = False;
    // The core keyboard's indicator; uses (and initialises) the XKB extension,
    // false on a server without it.
    if (!XkbGetNamedIndicator(m_display.get(), m_indicatorName, &index, &on, nullptr, nullptr))
        return false;
    return on != False;
}

// The Scroll Lock light read through XKB, alone and by the window host. Needs
// an X server (Xvfb will do), whose light the test switches and puts back.

// QtTestSupport.h clicks buttons without including their class.
#include <QAbstractButton>

#include "ui/CQtHost.h"
#include "ui/CScrollLockLed.h"
#include "ui/QtTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Last: Xlib defines macros (None, Bool, True...) that other headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

struct CDisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Switches the light to each state in turn and checks `read` against it.
void CheckAgainstTheLight(const std::function<bool()>& read) {
    const std::unique_ptr<Display, CDisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) GTEST_SKIP() << "no X display";
    const Atom name = XInternAtom(display.get(), "Scroll Lock", False);
    int index = 0;
    Bool initial = False;
    if (!XkbGetNamedIndicator(display.get(), name, &index, &initial, nullptr, nullptr))
        GTEST_SKIP() << "this server has no Scroll Lock light";
    for (const Bool state : {True, False, True}) {
        XkbSetNamedIndicator(display.get(), name, True, state, False, nullptr);
        XSync(display.get(), False);
        EXPECT_EQ(read(), state == True);
    }
    XkbSetNamedIndicator(display.get(), name, True, initial, False, nullptr);
    XSync(display.get(), False);
}

TEST(ScrollLockLed, FollowsTheKeyboardLight) {
    CScrollLockLed led;
    if (!led.IsConnected()) {
        EXPECT_FALSE(led.IsOn());
        GTEST_SKIP() << "no X display";
    }
    CheckAgainstTheLight([&led] { return led.IsOn(); });
}

TEST(ScrollLockLed, TheWindowHostReadsItOnX11) {
    TestApplication();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "the window runs on " << QGuiApplication::platformName().toStdString();
    CQtHost host(false);
    CheckAgainstTheLight([&host] { return host.IsScrollLockOn(); });
}

}  // namespace

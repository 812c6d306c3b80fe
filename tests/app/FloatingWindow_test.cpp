#include "app/FloatingWindow.h"
#include "platform/linux/x11/X11AllDesktops.h"
#include "tests/support/WaitFor.h"

#include <QLabel>
#include <QProcess>
#include <QSizeGrip>

#include <gtest/gtest.h>

// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

QString xprop(WId window, const char* property)
{
    QProcess process;
    process.start("xprop", {"-id", QString::number(window), property});
    if (!process.waitForFinished(5000)) {
        process.kill();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Asks the window manager, as a pager would.
void sendToRoot(Display* display, ::Window window, const char* type, std::initializer_list<long> data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    int i = 0;
    for (long value : data)
        event.xclient.data.l[i++] = value;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(display, False);
}

bool isViewable(Display* display, ::Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

class FloatingWindowOnTheDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            GTEST_SKIP() << "no X display";
        window.setContent(new QLabel("content"));
        window.show();
        ASSERT_TRUE(waitFor([&] { return isViewable(display, window.winId()); }));
    }
    void TearDown() override
    {
        if (display) {
            sendToRoot(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", {0, CurrentTime});
            XCloseDisplay(display);
        }
    }

    Display* display = nullptr;
    FloatingWindow window{"Floating", QSize(380, 480), QSize(320, 350), X11AllDesktops::apply};
};

TEST_F(FloatingWindowOnTheDesktop, StaysVisibleOnEveryDesktop)
{
    // openbox keeps such a window by _NET_WM_DESKTOP alone; managers that list
    // the sticky state must show it too.
    EXPECT_TRUE(waitFor([&] { return xprop(window.winId(), "_NET_WM_DESKTOP").endsWith("= 4294967295"); }))
        << xprop(window.winId(), "_NET_WM_DESKTOP").toStdString();
    if (xprop(DefaultRootWindow(display), "_NET_SUPPORTED").contains("_NET_WM_STATE_STICKY")) {
        EXPECT_TRUE(waitFor([&] { return xprop(window.winId(), "_NET_WM_STATE").contains("_NET_WM_STATE_STICKY"); }))
            << xprop(window.winId(), "_NET_WM_STATE").toStdString();
    }

    sendToRoot(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", {1, CurrentTime});
    ASSERT_TRUE(waitFor([&] { return xprop(DefaultRootWindow(display), "_NET_CURRENT_DESKTOP").endsWith("= 1"); }));
    QTest::qWait(100);  // the manager hides other desktops' windows right after the switch
    EXPECT_TRUE(isViewable(display, window.winId()));
}

// The window manager clamps a resize to the minimum size the window declares.
TEST_F(FloatingWindowOnTheDesktop, AResizeByTheWindowManagerKeepsTheMinimumSize)
{
    const long gravityAndSize = (1L << 10) | (1L << 11);  // width and height given
    sendToRoot(display, window.winId(), "_NET_MOVERESIZE_WINDOW", {gravityAndSize, 0, 0, 100, 100});
    EXPECT_TRUE(waitFor([&] { return window.size() == QSize(320, 350); })) << window.width() << "x" << window.height();

    sendToRoot(display, window.winId(), "_NET_MOVERESIZE_WINDOW", {gravityAndSize, 0, 0, 600, 700});
    EXPECT_TRUE(waitFor([&] { return window.size() == QSize(600, 700); })) << window.width() << "x" << window.height();
}

TEST_F(FloatingWindowOnTheDesktop, TheResizeGripSitsInTheBottomRightCorner)
{
    auto* grip = window.findChild<QSizeGrip*>();
    ASSERT_NE(grip, nullptr);
    EXPECT_TRUE(grip->isVisible());
    EXPECT_EQ(grip->geometry().bottomRight(), window.rect().bottomRight());
}

} // namespace

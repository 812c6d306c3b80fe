#include "platform/linux/x11/X11IdleTimeSource.h"

#include <QTest>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

TEST(X11IdleTimeSourceTest, FreshInputMeansLittleIdleTime)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "no X display";
    {
        X11IdleTimeSource idle(display);
        ASSERT_TRUE(idle.isAvailable());
        XTestFakeMotionEvent(display, -1, 40, 40, CurrentTime);
        XSync(display, False);
        EXPECT_GE(idle.secondsSinceLastInput(), 0.0);
        EXPECT_LT(idle.secondsSinceLastInput(), 1.0);
        QTest::qWait(1200);
        EXPECT_GE(idle.secondsSinceLastInput(), 1.0);
    }
    XCloseDisplay(display);
}

TEST(X11IdleTimeSourceTest, WithoutDisplayTheUserCountsAsPresent)
{
    X11IdleTimeSource idle(nullptr);
    EXPECT_FALSE(idle.isAvailable());
    EXPECT_EQ(idle.secondsSinceLastInput(), 0.0);
}


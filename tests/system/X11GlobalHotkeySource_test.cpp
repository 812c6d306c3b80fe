#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11GlobalHotkeySource.h"
#include "platform/linux/x11/XErrorTrap.h"
#include "system/HotkeyManager.h"
#include "tests/support/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>
#include <memory>

namespace {

const char* const registeredLine = "⌨️ Global hotkeys registered: Super+Shift+B and Super+Shift+X\n";

bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Another X client: types through XTest and holds grabs of its own.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    Display* display() const { return display_; }

    void tap(std::initializer_list<KeySym> chord)
    {
        for (KeySym key : chord)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        for (auto key = std::rbegin(chord); key != std::rend(chord); ++key)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
        XSync(display_, False);
    }
    unsigned lockedModifiers()
    {
        XkbStateRec state;
        XkbGetState(display_, XkbUseCoreKbd, &state);
        return state.locked_mods;
    }
    // The server's error for grabbing Super+Shift+key on the root window, or empty.
    std::string grab(KeySym key)
    {
        XErrorTrap trap(display_);
        XGrabKey(display_, XKeysymToKeycode(display_, key), ShiftMask | Mod4Mask, DefaultRootWindow(display_), False,
                 GrabModeAsync, GrabModeAsync);
        return trap.sync().toStdString();
    }

private:
    Display* display_;
};

class X11Hotkeys : public testing::Test {
protected:
    void SetUp() override
    {
        if (!keyboard.display())
            GTEST_SKIP() << "no X display";
    }

    // Every event the server sent before this call has been handled: the
    // source's own round trip puts its reply after them.
    void settle(X11GlobalHotkeySource& source)
    {
        source.registerHotkey(99, {Qt::Key_M, Qt::ControlModifier | Qt::AltModifier, {}, {}}, nullptr);
        source.unregisterHotkey(99);
        QCoreApplication::processEvents();
    }

    OtherClient keyboard;
};

struct LockCase {
    const char* name;
    KeySym lockKey;  // NoSymbol: no lock
    unsigned lockMask;
};

class X11HotkeysUnderLocks : public X11Hotkeys, public testing::WithParamInterface<LockCase> {};

TEST_P(X11HotkeysUnderLocks, SuperShiftBAndXEachRunTheCallbackOnce)
{
    const LockCase& lock = GetParam();
    if (lock.lockKey != NoSymbol) {
        keyboard.tap({lock.lockKey});
        ASSERT_TRUE(keyboard.lockedModifiers() & lock.lockMask) << "the lock did not engage";
    }
    auto unlock = qScopeGuard([&] {
        if (lock.lockKey != NoSymbol)
            keyboard.tap({lock.lockKey});
    });

    X11Connection connection;
    X11GlobalHotkeySource source(connection);
    LogCapture log;
    HotkeyManager manager(source);
    EXPECT_EQ(log.output(), registeredLine);
    int runs = 0;
    manager.setCallback([&] { ++runs; });

    keyboard.tap({XK_Super_L, XK_Shift_L, XK_b});
    EXPECT_TRUE(waitUntil([&] { return runs >= 1; }));
    keyboard.tap({XK_Super_L, XK_Shift_L, XK_x});
    EXPECT_TRUE(waitUntil([&] { return runs >= 2; }));
    // Neither the plain letter nor another chord is taken.
    keyboard.tap({XK_Shift_L, XK_b});
    keyboard.tap({XK_Super_L, XK_b});
    settle(source);
    EXPECT_EQ(runs, 2);
}

INSTANTIATE_TEST_SUITE_P(Locks, X11HotkeysUnderLocks,
                         testing::Values(LockCase{"NoLock", NoSymbol, 0}, LockCase{"NumLock", XK_Num_Lock, Mod2Mask},
                                         LockCase{"CapsLock", XK_Caps_Lock, LockMask}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11Hotkeys, PressBeforeTheCallbackIsSetDoesNothing)
{
    X11Connection connection;
    X11GlobalHotkeySource source(connection);
    HotkeyManager manager(source);
    keyboard.tap({XK_Super_L, XK_Shift_L, XK_b});
    settle(source);

    int runs = 0;
    manager.setCallback([&] { ++runs; });
    keyboard.tap({XK_Super_L, XK_Shift_L, XK_x});
    EXPECT_TRUE(waitUntil([&] { return runs >= 1; }));
    settle(source);
    EXPECT_EQ(runs, 1);
}

TEST_F(X11Hotkeys, HeldKeyCountsOnce)
{
    X11Connection connection;
    X11GlobalHotkeySource source(connection);
    HotkeyManager manager(source);
    int runs = 0;
    manager.setCallback([&] { ++runs; });
    Display* d = keyboard.display();
    // Fast auto-repeat so holding the chord briefly repeats B many times.
    unsigned delay = 0, interval = 0;
    XkbGetAutoRepeatRate(d, XkbUseCoreKbd, &delay, &interval);
    XkbSetAutoRepeatRate(d, XkbUseCoreKbd, 10, 10);
    auto restore = qScopeGuard([&] {
        XkbSetAutoRepeatRate(d, XkbUseCoreKbd, delay, interval);
        XSync(d, False);
    });
    const KeyCode super = XKeysymToKeycode(d, XK_Super_L), shift = XKeysymToKeycode(d, XK_Shift_L),
                  b = XKeysymToKeycode(d, XK_b);
    XTestFakeKeyEvent(d, super, True, CurrentTime);
    XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, b, True, CurrentTime);
    XSync(d, False);
    QDeadlineTimer held(200);
    while (!held.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    XTestFakeKeyEvent(d, b, False, CurrentTime);
    XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XTestFakeKeyEvent(d, super, False, CurrentTime);
    XSync(d, False);
    settle(source);
    EXPECT_EQ(runs, 1);
}

TEST_F(X11Hotkeys, CombinationHeldByAnotherProgramIsLoggedAndTheOtherStillWorks)
{
    ASSERT_EQ(keyboard.grab(XK_b), "");
    X11Connection connection;
    X11GlobalHotkeySource source(connection);
    LogCapture log;
    HotkeyManager manager(source);
    EXPECT_EQ(log.output(),
              std::string("❌ Global hotkey Super+Shift+B could not be registered: "
                          "BadAccess (attempt to access private resource denied)\n"
                          "⌨️ Global hotkey registered: Super+Shift+X\n"));
    EXPECT_FALSE(manager.isRegisteredB());

    int runs = 0;
    manager.setCallback([&] { ++runs; });
    keyboard.tap({XK_Super_L, XK_Shift_L, XK_b});
    keyboard.tap({XK_Super_L, XK_Shift_L, XK_x});
    EXPECT_TRUE(waitUntil([&] { return runs >= 1; }));
    settle(source);
    EXPECT_EQ(runs, 1);
}

TEST_F(X11Hotkeys, DestroyingTheManagerReleasesBothCombinations)
{
    X11Connection connection;
    X11GlobalHotkeySource source(connection);
    auto manager = std::make_unique<HotkeyManager>(source);
    int runs = 0;
    manager->setCallback([&] { ++runs; });
    ASSERT_NE(keyboard.grab(XK_b), "") << "the manager should hold Super+Shift+B";
    manager.reset();

    EXPECT_EQ(keyboard.grab(XK_b), "");
    EXPECT_EQ(keyboard.grab(XK_x), "");
    keyboard.tap({XK_Super_L, XK_Shift_L, XK_b});
    settle(source);
    EXPECT_EQ(runs, 0);
}

// Another service on the shared connection makes a round trip right after the
// press: Xlib has then read the key event off the socket, and it must still arrive.
TEST_F(X11Hotkeys, PressReadByAnotherUsersRoundTripStillArrives)
{
    X11Connection connection;
    X11GlobalHotkeySource source(connection);
    HotkeyManager manager(source);
    int runs = 0;
    manager.setCallback([&] { ++runs; });
    int otherEvents = 0;
    const int other = connection.addEventHandler([&](const XEvent&) { ++otherEvents; });
    settle(source);

    keyboard.tap({XK_Super_L, XK_Shift_L, XK_b});
    XSync(connection.display(), False);
    // As the application's loop waits: letting the loop sleep is what hands the queued event out.
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (runs >= 1)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    EXPECT_EQ(runs, 1);
    EXPECT_GT(otherEvents, 0) << "every handler sees the connection's events";
    connection.removeEventHandler(other);
}

TEST(X11HotkeysWithoutDisplay, ManagerLogsOneLineAndKeepsRunning)
{
    X11Connection connection(":987");
    X11GlobalHotkeySource source(connection);
    EXPECT_FALSE(source.isAvailable());
    LogCapture log;
    HotkeyManager manager(source);
    manager.setCallback([] {});
    EXPECT_EQ(log.output(),
              "⚠️ Global hotkeys Super+Shift+B and Super+Shift+X unavailable: cannot open X display \":987\"\n");
}

} // namespace

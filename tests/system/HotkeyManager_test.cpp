#include "system/HotkeyManager.h"

#include "tests/support/FakeGlobalHotkeySource.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const char* const registeredLine = "⌨️ Global hotkeys registered: Super+Shift+B and Super+Shift+X\n";

TEST(HotkeyManager, RegistersSuperShiftBAndXAndBothRunTheCallback)
{
    FakeGlobalHotkeySource source;
    LogCapture log;
    HotkeyManager manager(source);
    EXPECT_EQ(log.output(), registeredLine);

    ASSERT_EQ(source.registered.size(), 2);
    for (int id : {HotkeyManager::identifierB, HotkeyManager::identifierX})
        EXPECT_EQ(source.registered.value(id).modifiers, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(source.registered.value(HotkeyManager::identifierB).key, Qt::Key_B);
    EXPECT_EQ(source.registered.value(HotkeyManager::identifierX).key, Qt::Key_X);

    int runs = 0;
    manager.setCallback([&] { ++runs; });
    source.press(HotkeyManager::identifierB);
    EXPECT_EQ(runs, 1);
    source.press(HotkeyManager::identifierX);
    EXPECT_EQ(runs, 2);
}

TEST(HotkeyManager, PressBeforeTheCallbackIsSetDoesNothing)
{
    FakeGlobalHotkeySource source;
    HotkeyManager manager(source);
    source.press(HotkeyManager::identifierB);
    source.press(HotkeyManager::identifierX);

    int runs = 0;
    manager.setCallback([&] { ++runs; });
    source.press(HotkeyManager::identifierX);
    EXPECT_EQ(runs, 1);
}

TEST(HotkeyManager, RefusedCombinationIsLoggedAndTheOtherStillWorks)
{
    FakeGlobalHotkeySource source;
    source.refuse.insert(HotkeyManager::identifierB, "BadAccess (attempt to access private resource denied)");
    LogCapture log;
    HotkeyManager manager(source);
    EXPECT_EQ(log.output(),
              std::string("❌ Global hotkey Super+Shift+B could not be registered: "
                          "BadAccess (attempt to access private resource denied)\n"
                          "⌨️ Global hotkey registered: Super+Shift+X\n"));
    EXPECT_FALSE(manager.isRegisteredB());
    EXPECT_TRUE(manager.isRegisteredX());

    int runs = 0;
    manager.setCallback([&] { ++runs; });
    source.press(HotkeyManager::identifierX);
    EXPECT_EQ(runs, 1);
}

TEST(HotkeyManager, WithoutADesktopLogsOneLineAndRegistersNothing)
{
    FakeGlobalHotkeySource source;
    source.unavailable = "no X display (DISPLAY is not set)";
    LogCapture log;
    {
        HotkeyManager manager(source);
        manager.setCallback([] { FAIL() << "no hot key can be pressed"; });
        EXPECT_TRUE(source.registered.isEmpty());
        EXPECT_FALSE(source.hasHandler());
    }
    EXPECT_EQ(log.output(),
              "⚠️ Global hotkeys Super+Shift+B and Super+Shift+X unavailable: no X display (DISPLAY is not set)\n");
}

TEST(HotkeyManager, WithBothCombinationsHeldElsewhereNoneIsReportedRegistered)
{
    FakeGlobalHotkeySource source;
    source.refuse.insert(HotkeyManager::identifierB, "BadAccess");
    source.refuse.insert(HotkeyManager::identifierX, "BadAccess");
    LogCapture log;
    HotkeyManager manager(source);
    EXPECT_EQ(log.output(), "❌ Global hotkey Super+Shift+B could not be registered: BadAccess\n"
                            "❌ Global hotkey Super+Shift+X could not be registered: BadAccess\n"
                            "⚠️ No global hotkey registered: dictation starts from the tray or parlovox-ctl\n");
    EXPECT_FALSE(manager.isRegisteredB());
    EXPECT_FALSE(manager.isRegisteredX());
}

struct LaterCase {
    const char* name;
    bool bindB, bindX;
    const char* log;  // after the asking line
    bool failure;
};

class DesktopDecidesLater : public testing::TestWithParam<LaterCase> {};

// A desktop that asks its user: the summary comes once both are decided, and
// only when nothing was bound is the failure reported, once.
TEST_P(DesktopDecidesLater, ReportsWhatTheDesktopBound)
{
    const LaterCase& c = GetParam();
    FakeGlobalHotkeySource source;
    source.later = true;
    LogCapture log;
    HotkeyManager manager(source);
    QStringList failures;
    manager.setFailureHandler([&](const QString& reason) { failures << reason; });
    EXPECT_EQ(source.registered.value(HotkeyManager::identifierB).name, "toggle-recording");
    EXPECT_EQ(source.registered.value(HotkeyManager::identifierB).description, "Start/Stop Recording");
    EXPECT_EQ(log.output(), "⌨️ Asking the desktop for the global hotkeys Super+Shift+B and Super+Shift+X…\n");

    source.decide(HotkeyManager::identifierB, c.bindB, "refused in the dialog");
    EXPECT_TRUE(failures.isEmpty());
    source.decide(HotkeyManager::identifierX, c.bindX, "refused in the dialog");
    EXPECT_EQ(log.output(), std::string("⌨️ Asking the desktop for the global hotkeys Super+Shift+B and Super+Shift+X…\n") + c.log);
    EXPECT_EQ(failures, c.failure ? QStringList{"refused in the dialog"} : QStringList{});
    EXPECT_EQ(manager.isRegisteredB(), c.bindB);

    int runs = 0;
    manager.setCallback([&] { ++runs; });
    source.press(HotkeyManager::identifierX);
    EXPECT_EQ(runs, c.bindX ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopDecidesLater, testing::Values(
    LaterCase{"both bound", true, true, "⌨️ Global hotkeys registered: Super+Shift+B and Super+Shift+X\n", false},
    LaterCase{"one bound", false, true,
              "❌ Global hotkey Super+Shift+B could not be registered: refused in the dialog\n"
              "⌨️ Global hotkey registered: Super+Shift+X\n", false},
    LaterCase{"none bound", false, false,
              "❌ Global hotkey Super+Shift+B could not be registered: refused in the dialog\n"
              "❌ Global hotkey Super+Shift+X could not be registered: refused in the dialog\n"
              "⚠️ No global hotkey registered: dictation starts from the tray or parlovox-ctl\n", true}),
    [](const testing::TestParamInfo<LaterCase>& info) { std::string n = info.param.name; for (char& ch : n) if (ch == ' ') ch = '_'; return n; });

TEST(HotkeyManager, AnUnavailableSourceIsReportedOnceToTheFailureHandler)
{
    FakeGlobalHotkeySource source;
    source.unavailable = "the desktop portal offers no global shortcuts";
    HotkeyManager manager(source);
    QStringList failures;
    manager.setFailureHandler([&](const QString& reason) { failures << reason; });
    EXPECT_EQ(failures, QStringList{"the desktop portal offers no global shortcuts"});
}

TEST(HotkeyManager, DestroyingTheManagerUnregistersBothAndRemovesTheHandler)
{
    FakeGlobalHotkeySource source;
    int runs = 0;
    {
        HotkeyManager manager(source);
        manager.setCallback([&] { ++runs; });
    }
    EXPECT_TRUE(source.registered.isEmpty());
    EXPECT_FALSE(source.hasHandler());
    EXPECT_EQ(runs, 0);
}

TEST(HotkeyManager, CallbackMayEndTheManager)
{
    FakeGlobalHotkeySource source;
    std::optional<HotkeyManager> manager(std::in_place, source);
    int runs = 0;
    manager->setCallback([&] {
        ++runs;
        manager.reset();
    });
    source.press(HotkeyManager::identifierB);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(manager.has_value());
    EXPECT_TRUE(source.registered.isEmpty());
}

} // namespace

#include "tests/support/FakeWorkspaceServices.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WorkspaceSamples.h"
#include "workspaces/WindowRestorer.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 ownPid = 99;

WindowInfo saved(const QString& app, const QString& title, QRectF frame, std::optional<QString> id = std::nullopt)
{
    WindowInfo w = WorkspaceSamples::bareWindow();
    w.appName = app;
    w.bundleIdentifier = std::move(id);
    w.windowTitle = title;
    w.frame = frame;
    return w;
}

class WindowRestorerWithFakes : public testing::Test {
protected:
    // Runs a restore, advancing the fake clock through its waits.
    std::optional<WorkspaceError> restore(const WindowList& windows)
    {
        WorkspaceConfiguration workspace = WorkspaceSamples::workspace(QStringLiteral("W"), 0);
        workspace.windows = windows;
        bool finished = false;
        std::optional<WorkspaceError> result;
        restorer.restore(workspace, [&](std::optional<WorkspaceError> error) {
            result = error;
            finished = true;
        });
        for (int i = 0; i < 100 && !finished; ++i)
            fakes.clock.advance(std::chrono::milliseconds(50));
        EXPECT_TRUE(finished);
        return result;
    }

    FakeWorkspaceServices fakes;
    WindowRestorer restorer{fakes.services(), ownPid};
    LogCapture log;
};

TEST_F(WindowRestorerWithFakes, WithoutWindowManagerNothingIsLaunchedOrMoved)
{
    fakes.windowSystem.manager = false;
    EXPECT_EQ(restore({saved(QStringLiteral("Editor"), QStringLiteral("a"), QRectF(1, 2, 3, 4))}),
              WorkspaceError::accessibilityPermissionDenied());
    EXPECT_TRUE(fakes.launcher.launches.isEmpty());
    EXPECT_TRUE(fakes.windowSystem.requests.isEmpty());
}

TEST_F(WindowRestorerWithFakes, EachSavedWindowGetsALiveWindowOfItsOwnAndTheCountsAreReal)
{
    fakes.windowSystem.add(1, 10, QStringLiteral("Editor"), QStringLiteral("first"), QRect(0, 0, 10, 10));
    fakes.windowSystem.add(2, 10, QStringLiteral("Editor"), QStringLiteral("second"), QRect(0, 0, 10, 10));
    // Three saved, two open, and the editor cannot be started for the third.
    EXPECT_FALSE(restore({saved(QStringLiteral("Editor"), QStringLiteral("second"), QRectF(5, 6, 70, 80)),
                          saved(QStringLiteral("Editor"), QStringLiteral("gone"), QRectF(100, 100, 300, 200)),
                          saved(QStringLiteral("Editor"), QStringLiteral("also gone"), QRectF(200, 200, 400, 300))}));
    EXPECT_EQ(fakes.windowSystem.find(2)->frame, QRect(5, 6, 70, 80));
    // The first saved window without its title takes the window left; the last one finds none.
    EXPECT_EQ(fakes.windowSystem.find(1)->frame, QRect(100, 100, 300, 200));
    EXPECT_TRUE(log.contains(QStringLiteral("  🔄 Editor shows 2 of 3 saved window(s); opening 1 more")));
    EXPECT_TRUE(log.contains(QStringLiteral("    ✅ Restored 2/3 window(s)")));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Workspace restored: 2/3 windows")));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Not every saved window came back for: Editor")));
    EXPECT_EQ(restorer.lastSummary().windowsRestored, 2);
    EXPECT_EQ(restorer.lastSummary().windowsSaved, 3);
    EXPECT_FALSE(restorer.lastSummary().isComplete());
    EXPECT_EQ(restorer.lastSummary().text(), QStringLiteral("2/3 windows; not restored: Editor"));
}

TEST_F(WindowRestorerWithFakes, EachFolderGoesToTheShellOfItsOwnWindow)
{
    // Two xterms of one title; the first one is still in the folder of the second saved window.
    fakes.launcher.entries.append({QStringLiteral("term.desktop"), QStringLiteral("Term"), QStringLiteral("XTerm"), {}});
    fakes.windowSystem.add(1, 10, QStringLiteral("XTerm"), QStringLiteral("bash"), QRect(0, 0, 10, 10));
    fakes.windowSystem.add(2, 20, QStringLiteral("XTerm"), QStringLiteral("bash"), QRect(0, 0, 10, 10));
    fakes.processes.add(10, 1, QStringLiteral("xterm"));
    fakes.processes.add(11, 10, QStringLiteral("bash"), QStringLiteral("/b"));
    fakes.processes.add(20, 1, QStringLiteral("xterm"));
    fakes.processes.add(21, 20, QStringLiteral("bash"), QStringLiteral("/home/u"));
    const auto terminal = [](const QString& folder, QRectF frame) {
        WindowInfo w = saved(QStringLiteral("Term"), QStringLiteral("bash"), frame, QStringLiteral("term.desktop"));
        w.context = AppContext{ContextType::terminal, {{QStringLiteral("workingDirectory"), folder}}, {}, 0.9};
        return w;
    };
    EXPECT_FALSE(restore({terminal(QStringLiteral("/a"), QRectF(1, 1, 10, 10)), terminal(QStringLiteral("/b"), QRectF(2, 2, 10, 10))}));
    EXPECT_EQ(fakes.windowSystem.find(1)->frame.topLeft(), QPoint(2, 2));
    EXPECT_EQ(fakes.windowSystem.find(2)->frame.topLeft(), QPoint(1, 1));
    // Only the window restored for /a is focused and typed into.
    EXPECT_TRUE(fakes.windowSystem.requests.contains(QStringLiteral("activate 2")));
    EXPECT_FALSE(fakes.windowSystem.requests.contains(QStringLiteral("activate 1")));
    EXPECT_EQ(fakes.keystrokes.typed, QStringList{QStringLiteral("cd '/a'\n")});
    EXPECT_TRUE(log.contains(QStringLiteral("  ✅ The shell is in that folder already")));
    EXPECT_TRUE(log.contains(QStringLiteral("  ✅ Restored context for 2 window(s)")));
    EXPECT_TRUE(restorer.lastSummary().isComplete());
    EXPECT_EQ(restorer.lastSummary().text(), QStringLiteral("2/2 windows, 2/2 terminal folders"));
}

TEST_F(WindowRestorerWithFakes, AFolderWithoutItsWindowIsTypedNowhere)
{
    fakes.launcher.entries.append({QStringLiteral("term.desktop"), QStringLiteral("Term"), QStringLiteral("XTerm"), {}});
    fakes.windowSystem.add(1, 10, QStringLiteral("XTerm"), QStringLiteral("bash"), QRect(0, 0, 10, 10));
    fakes.processes.add(10, 1, QStringLiteral("xterm"));
    fakes.processes.add(11, 10, QStringLiteral("bash"), QStringLiteral("/b"));
    // A second window cannot be opened: the launch fails.
    fakes.launcher.nextLaunch = {false, 0, QStringLiteral("no display")};
    WindowList windows;
    for (const char* folder : {"/a", "/b"}) {
        WindowInfo w = saved(QStringLiteral("Term"), QStringLiteral("bash"), QRectF(0, 0, 10, 10), QStringLiteral("term.desktop"));
        w.context = AppContext{ContextType::terminal, {{QStringLiteral("workingDirectory"), QString::fromUtf8(folder)}}, {}, 0.9};
        windows.append(w);
    }
    EXPECT_FALSE(restore(windows));
    EXPECT_TRUE(fakes.keystrokes.typed.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("  ⚠️ No window came back for bash; its folder is not restored")));
    EXPECT_EQ(restorer.lastSummary().text(), QStringLiteral("1/2 windows, 1/2 terminal folders; not restored: Term"));
}

TEST_F(WindowRestorerWithFakes, WindowGoesBackToItsDesktopBeforeItsFrame)
{
    fakes.windowSystem.add(1, 10, QStringLiteral("Editor"), QStringLiteral("doc"), QRect(0, 0, 10, 10)).desktop = 2;
    WindowInfo w = saved(QStringLiteral("Editor"), QStringLiteral("doc"), QRectF(5, 6, 70, 80));
    w.spaceId = 0;
    EXPECT_FALSE(restore({w}));
    EXPECT_EQ(fakes.windowSystem.requests,
              (QStringList{QStringLiteral("desktop 1 0"), QStringLiteral("position 1 5,6"), QStringLiteral("size 1 70x80")}));
}

TEST_F(WindowRestorerWithFakes, ApplicationsWithoutIdentifierDoNotStandInForEachOther)
{
    // Neither has a desktop entry; only the name may match.
    fakes.windowSystem.add(1, 10, QStringLiteral("XClock"), QStringLiteral("clock"), QRect(0, 0, 10, 10));
    fakes.launcher.nextLaunch = {false, 0, QStringLiteral("no such program")};
    EXPECT_FALSE(restore({saved(QStringLiteral("XEyes"), QStringLiteral("eyes"), QRectF(5, 6, 70, 80))}));
    EXPECT_TRUE(fakes.windowSystem.requests.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("    ⚠️ App not running: XEyes")));
}

TEST_F(WindowRestorerWithFakes, TerminalFolderIsRestoredOnlyForReadyApplications)
{
    fakes.launcher.entries.append({QStringLiteral("term.desktop"), QStringLiteral("Term"), QStringLiteral("XTerm"), {}});
    fakes.windowSystem.add(1, 10, QStringLiteral("XTerm"), QStringLiteral("shell"), QRect(0, 0, 10, 10));
    fakes.processes.add(10, 1, QStringLiteral("xterm"));
    fakes.processes.add(11, 10, QStringLiteral("bash"));
    WindowInfo terminal = saved(QStringLiteral("Term"), QStringLiteral("shell"), QRectF(0, 0, 10, 10),
                                QStringLiteral("term.desktop"));
    terminal.context = AppContext{ContextType::terminal, {{QStringLiteral("workingDirectory"), QStringLiteral("/w d")}}, {}, 0.9};
    // An application that cannot be started is not ready: its context stays untouched.
    WindowInfo missing = saved(QStringLiteral("Gone"), QStringLiteral("x"), QRectF(0, 0, 10, 10));
    missing.context = AppContext{ContextType::terminal, {{QStringLiteral("workingDirectory"), QStringLiteral("/nope")}}, {}, 0.9};
    EXPECT_FALSE(restore({terminal, missing}));
    EXPECT_EQ(fakes.keystrokes.typed, QStringList{QStringLiteral("cd '/w d'\n")});
    EXPECT_TRUE(log.contains(QStringLiteral("  ✅ Restored context for 1 window(s)")));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Phase 1 complete: 1 app(s) ready")));
}

TEST_F(WindowRestorerWithFakes, LaunchFailureIsLoggedAndTheRestoreGoesOn)
{
    fakes.launcher.entries.append({QStringLiteral("ed.desktop"), QStringLiteral("Editor"), {}, QStringLiteral("/a/ed.desktop")});
    fakes.launcher.nextLaunch = {false, 0, QStringLiteral("Permission denied")};
    EXPECT_FALSE(restore({saved(QStringLiteral("Editor"), QStringLiteral("a"), QRectF(1, 2, 3, 4), QStringLiteral("ed.desktop"))}));
    EXPECT_EQ(fakes.launcher.launches, QStringList{QStringLiteral("entry ed.desktop")});
    EXPECT_TRUE(log.contains(QStringLiteral(
        "  ⚠️ Failed to launch Editor: Failed to launch application: Permission denied")));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Launched 0/1 app(s)")));
}

TEST_F(WindowRestorerWithFakes, ApplicationWithoutEntryIsFoundOnPathByItsLowerCaseName)
{
    fakes.launcher.executables = {QStringLiteral("/usr/bin/xclock")};
    fakes.launcher.nextLaunch = {true, 4242, {}};
    restorer.appLauncher().launchApp(QStringLiteral("XClock"), std::nullopt, true);
    EXPECT_EQ(fakes.launcher.launches, QStringList{QStringLiteral("exec /usr/bin/xclock")});
    EXPECT_TRUE(log.contains(QStringLiteral("  📍 Found app at: /usr/bin/xclock")));
    EXPECT_EQ(restorer.appLauncher().launchAttempts(QStringLiteral("XClock")), 1);
}

} // namespace

#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"
#include "tests/workspaces/DesktopFixture.h"
#include "workspaces/WindowRestorer.h"
#include "workspaces/WindowScanner.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class WindowRestorerDesktop : public DesktopFixture {
protected:
    WorkspaceConfiguration save()
    {
        WindowScanner scanner(*services, QCoreApplication::applicationPid());
        WorkspaceConfiguration workspace;
        workspace.id = QUuid::createUuid();
        workspace.name = QStringLiteral("Round trip");
        const WindowScanner::ScanResult scan = scanner.scanAllWindows();
        EXPECT_FALSE(scan.error);
        workspace.windows = scan.windows;
        workspace.monitors = scanner.scanMonitors();
        return workspace;
    }

    // Runs a restore to its end on the real clock.
    std::optional<WorkspaceError> restore(const std::function<void(WindowRestorer&, WindowRestorer::Done)>& how)
    {
        WindowRestorer restorer(*services, QCoreApplication::applicationPid());
        bool finished = false;
        std::optional<WorkspaceError> result;
        how(restorer, [&](std::optional<WorkspaceError> error) {
            result = error;
            finished = true;
        });
        EXPECT_TRUE(waitFor([&] { return finished; }, 20000));
        return result;
    }

    void moveAway(const SystemWindow& window, const QRect& frame)
    {
        ASSERT_TRUE(windowSystem->setPosition(window.id, frame.topLeft(), nullptr));
        ASSERT_TRUE(windowSystem->setSize(window.id, frame.size(), nullptr));
        // Sizes snap to the terminal's character cells; any other size will do.
        ASSERT_TRUE(waitFor([&] {
            const QRect now = windowSystem->window(window.id)->frame;
            return now.topLeft() == frame.topLeft() && now.size() != window.frame.size();
        }));
    }
};

TEST_F(WindowRestorerDesktop, SaveThenRestorePutsEveryWindowBackExactly)
{
    Scene scene;
    ASSERT_TRUE(startScene(scene));
    LogCapture log;
    const WorkspaceConfiguration workspace = save();
    ASSERT_EQ(workspace.windows.size(), 3);

    moveAway(scene.odd, QRect(400, 300, 300, 200));
    moveAway(scene.plain, QRect(50, 600, 700, 400));
    moveAway(scene.clock, QRect(20, 30, 90, 90));
    ASSERT_TRUE(windowSystem->moveToDesktop(scene.clock.id, 2, nullptr));
    ASSERT_TRUE(waitFor([&] { return windowSystem->window(scene.clock.id)->desktop == 2; }));

    EXPECT_FALSE(restore([&](WindowRestorer& r, WindowRestorer::Done done) { r.restore(workspace, done); }));

    // Exact: the saved client frames and desktops, to the pixel.
    for (const SystemWindow& window : {scene.odd, scene.plain, scene.clock})
        EXPECT_TRUE(waitForPlacement(window.id, window.frame, 0)) << window.title.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Phase 1 complete: 2 app(s) ready")));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Workspace restored: 3/3 windows")));
}

TEST_F(WindowRestorerDesktop, ScaledRestoreMovesWindowsByTheTransform)
{
    start(QStringLiteral("xclock"), {QStringLiteral("-name"), QStringLiteral("scaledclock"), QStringLiteral("-geometry"),
                                     QStringLiteral("100x80+300+200")});
    const auto clock = waitForWindowNamed(QStringLiteral("scaledclock"));
    ASSERT_TRUE(clock);
    // A new client can get the X id of a window the previous test closed, and
    // with it that window's last placement: put the clock where this test wants it.
    ASSERT_TRUE(windowSystem->setPosition(clock->id, QPoint(300, 200), nullptr));
    ASSERT_TRUE(windowSystem->setSize(clock->id, QSize(100, 80), nullptr));
    ASSERT_TRUE(waitFor([&] { return windowSystem->window(clock->id)->frame == QRect(300, 200, 100, 80); }));
    LogCapture log;
    WorkspaceConfiguration workspace = save();
    ASSERT_EQ(workspace.windows.size(), 1);
    const MonitorList current = workspace.monitors;
    ASSERT_EQ(current.size(), 1);
    // Saved on a display half as large as the current one: everything doubles.
    workspace.monitors.first().frame = QRectF(0, 0, 960, 540);
    workspace.monitors.first().resolution = QSizeF(960, 540);
    const QRectF saved = workspace.windows.first().frame;

    EXPECT_FALSE(restore([&](WindowRestorer& r, WindowRestorer::Done done) {
        r.restoreWithScaling(workspace, current, 0.8, done);
    }));
    const QRect expected(static_cast<int>(saved.x() * 2), static_cast<int>(saved.y() * 2),
                         static_cast<int>(saved.width() * 2), static_cast<int>(saved.height() * 2));
    EXPECT_TRUE(waitForPlacement(clock->id, expected, std::nullopt))
        << "saved " << saved.x() << "," << saved.y() << " " << saved.width() << "x" << saved.height() << "; now "
        << windowSystem->window(clock->id)->frame.x() << "," << windowSystem->window(clock->id)->frame.y() << " "
        << windowSystem->window(clock->id)->frame.width() << "x" << windowSystem->window(clock->id)->frame.height();
    EXPECT_TRUE(log.contains(QStringLiteral("  📊 Match score: 80.0%")));
}

// Closed xterms are started again, one per missing window, and each shell goes
// back to the folder of the window restored for it; the counts are the real ones.
struct ClosedTerminals {
    const char* name;
    bool closeOdd;
    bool closePlain;
};

class WindowRestorerClosedTerminals : public WindowRestorerDesktop,
                                      public testing::WithParamInterface<ClosedTerminals> {};

TEST_P(WindowRestorerClosedTerminals, EveryTerminalComesBackWithItsOwnFolder)
{
    Scene scene;
    ASSERT_TRUE(startScene(scene));
    const WorkspaceConfiguration workspace = save();
    ASSERT_EQ(workspace.windows.size(), 3);
    int folders = 0;
    for (const WindowInfo& window : workspace.windows)
        folders += window.context ? 1 : 0;
    ASSERT_EQ(folders, 2);

    const auto close = [&](qint64 pid, quint64 id) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        ASSERT_TRUE(waitFor([&] { return !windowSystem->window(id); }));
    };
    if (GetParam().closeOdd)
        close(scene.oddPid, scene.odd.id);
    if (GetParam().closePlain)
        close(scene.plainPid, scene.plain.id);

    LogCapture log;
    WindowRestorer restorer(*services, QCoreApplication::applicationPid());
    bool finished = false;
    restorer.restore(workspace, [&](std::optional<WorkspaceError> error) {
        EXPECT_FALSE(error);
        finished = true;
    });
    ASSERT_TRUE(waitFor([&] { return finished; }, 60000));

    QList<SystemWindow> terminals;
    for (const SystemWindow& w : windowSystem->managedWindows()) {
        if (w.className == QStringLiteral("XTerm")) {
            terminals.append(w);
            if (w.pid != scene.oddPid && w.pid != scene.plainPid)
                killClient(w.id);
        }
    }
    ASSERT_EQ(terminals.size(), 2);
    const auto shellOf = [&](const SystemWindow& w) {
        const QList<qint64> children = processes.children(w.pid);
        return children.isEmpty() ? 0 : children.first();
    };
    QStringList cwds;
    for (const SystemWindow& w : terminals) {
        // The cd line is typed; the shell gets there a moment later.
        waitFor([&] {
            const QString cwd = processes.workingDirectory(shellOf(w)).value_or(QString());
            return cwd == scene.oddDir || cwd == scene.plainDir;
        });
        cwds.append(processes.workingDirectory(shellOf(w)).value_or(QStringLiteral("?")));
    }
    cwds.sort();
    QStringList expected{scene.oddDir, scene.plainDir};
    expected.sort();
    EXPECT_EQ(cwds, expected) << log.text().toStdString();
    // A terminal that stayed open keeps its own folder.
    if (!GetParam().closePlain)
        EXPECT_EQ(processes.workingDirectory(shellOf(scene.plain)), scene.plainDir);

    EXPECT_TRUE(log.contains(QStringLiteral("    ✅ Restored 2/2 window(s)")));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Workspace restored: 3/3 windows")));
    EXPECT_TRUE(log.contains(QStringLiteral("  ✅ Restored context for 2 window(s)")));
    EXPECT_EQ(restorer.lastSummary().windowsRestored, 3);
    EXPECT_EQ(restorer.lastSummary().foldersRestored, 2);
    EXPECT_TRUE(restorer.lastSummary().isComplete());
}

INSTANTIATE_TEST_SUITE_P(, WindowRestorerClosedTerminals,
                         testing::Values(ClosedTerminals{"OneClosed", true, false},
                                         ClosedTerminals{"BothClosed", true, true}),
                         [](const testing::TestParamInfo<ClosedTerminals>& info) { return info.param.name; });

} // namespace

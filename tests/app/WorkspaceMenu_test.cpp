#include "app/WorkspaceMenu.h"
#include "tests/support/FakeWorkspaceServices.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WorkspaceSamples.h"
#include "workspaces/WorkspaceManager.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList titles(const QMenu& menu)
{
    QStringList result;
    for (QAction* action : menu.actions())
        result.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return result;
}

class WorkspaceMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        fakes.windowSystem.add(1, 10, QStringLiteral("Editor"), QStringLiteral("doc"), QRect(5, 5, 50, 50));
        manager = std::make_unique<WorkspaceManager>(fakes.services(), dir.path(), 99);
    }

    void store(const QString& name, int day, int windows, int monitors)
    {
        WorkspaceConfiguration w = WorkspaceSamples::workspace(name, windows);
        w.createdAt = WorkspaceSamples::utc(2025, 3, day, 8, 0, 0);
        w.monitors.resize(monitors);
        ASSERT_FALSE(manager->storage().saveWorkspace(w));
    }

    QTemporaryDir dir;
    FakeWorkspaceServices fakes;
    LogCapture log;
    std::unique_ptr<WorkspaceManager> manager;
    WorkspaceMenu menu;
};

const QString save = QString::fromUtf8("💾 Save Current Workspace...");
const QString quick = QString::fromUtf8("⚡ Quick Save");
const QString manage = QString::fromUtf8("⚙️ Manage Workspaces...");
const QString permission = QString::fromUtf8("🖥️ Check Terminal Folders...");

TEST_F(WorkspaceMenuTest, WithoutWorkspacesSaysSo)
{
    menu.rebuild(manager.get());
    EXPECT_EQ(titles(menu), (QStringList{save, quick, "---", "No saved workspaces", "---", manage, "---", permission}));
    EXPECT_FALSE(menu.actions().at(3)->isEnabled());
    EXPECT_EQ(menu.actions().at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(menu.actions().at(1)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    EXPECT_TRUE(menu.actions().at(5)->shortcut().isEmpty());
}

// On a desktop whose windows are partly out of reach the menu says so before the list.
TEST_F(WorkspaceMenuTest, TheDesktopsLimitationIsTheFirstLineOfTheList)
{
    WorkspaceServices services = fakes.services();
    services.limitation = QStringLiteral("On Wayland only XWayland windows can be saved and restored.");
    WorkspaceManager limited(services, dir.path(), 99);
    EXPECT_TRUE(log.contains(QString::fromUtf8("⚠️ On Wayland only XWayland windows can be saved and restored.")));
    menu.rebuild(&limited);
    const QString note = QString::fromUtf8("ⓘ On Wayland only XWayland windows can be saved and restored.");
    EXPECT_EQ(titles(menu), (QStringList{save, quick, "---", note, "No saved workspaces", "---", manage, "---", permission}));
    EXPECT_FALSE(menu.actions().at(3)->isEnabled());
}

TEST_F(WorkspaceMenuTest, OneWorkspaceWithItsTooltip)
{
    store(QStringLiteral("Solo"), 1, 1, 1);
    menu.rebuild(manager.get());
    EXPECT_EQ(titles(menu), (QStringList{save, quick, "---", QString::fromUtf8("📦 Solo"), "---", manage, "---", permission}));
    EXPECT_EQ(menu.actions().at(3)->toolTip(), QString::fromUtf8("1 windows, Single Monitor (1512×982)"));
    EXPECT_TRUE(menu.toolTipsVisible());
}

TEST_F(WorkspaceMenuTest, ThreeWorkspacesNewestFirstAndEachRestoresItself)
{
    store(QStringLiteral("Middle"), 2, 2, 2);
    store(QStringLiteral("Newest"), 3, 3, 2);
    store(QStringLiteral("Oldest"), 1, 1, 2);
    menu.rebuild(manager.get());
    EXPECT_EQ(titles(menu), (QStringList{save, quick, "---", QString::fromUtf8("📦 Newest"), QString::fromUtf8("📦 Middle"),
                                         QString::fromUtf8("📦 Oldest"), "---", manage, "---", permission}));
    EXPECT_EQ(menu.actions().at(3)->toolTip(), QStringLiteral("3 windows, 2 Monitors"));

    QSignalSpy restore(&menu, &WorkspaceMenu::restoreRequested);
    menu.actions().at(4)->trigger();
    ASSERT_EQ(restore.count(), 1);
    EXPECT_EQ(restore.first().first().toUuid(), manager->newestFirst().at(1).id);

    // Built anew: a second opening shows the same items once.
    menu.rebuild(manager.get());
    EXPECT_EQ(menu.actions().size(), 10);
}

TEST_F(WorkspaceMenuTest, WithoutManagerTheListIsLeftOut)
{
    menu.rebuild(nullptr);
    EXPECT_EQ(titles(menu), (QStringList{save, quick, "---", manage, "---", permission}));
}

TEST_F(WorkspaceMenuTest, RestoreItemsAreDisabledWhileARestoreRuns)
{
    store(QStringLiteral("Desk"), 1, 0, 1);
    WorkspaceConfiguration desk = manager->storage().workspaces().first();
    desk.monitors = {WorkspaceSamples::monitor(0, QRectF(0, 0, 1920, 1080), true)};
    WindowInfo window = WorkspaceSamples::bareWindow();
    window.appName = QStringLiteral("Editor");
    window.windowTitle = QStringLiteral("doc");
    desk.windows = {window};
    bool done = false;
    manager->restoreWorkspace(desk, false, [&](std::optional<WorkspaceError>) { done = true; });
    ASSERT_TRUE(manager->isRestoring());
    menu.rebuild(manager.get());
    EXPECT_FALSE(menu.actions().at(3)->isEnabled());
    EXPECT_TRUE(menu.actions().at(0)->isEnabled()) << "saving stays possible";

    for (int i = 0; i < 100 && !done; ++i)
        fakes.clock.advance(std::chrono::milliseconds(50));
    ASSERT_TRUE(done);
    menu.rebuild(manager.get());
    EXPECT_TRUE(menu.actions().at(3)->isEnabled());
}

} // namespace

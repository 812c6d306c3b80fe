#include "tests/support/FakeWorkspaceServices.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TableTests.h"
#include "tests/support/WorkspaceSamples.h"
#include "workspaces/WorkspaceManager.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 ownPid = 99;

ScreenDescription screen(QRect frame, bool primary = false)
{
    return ScreenDescription{frame, primary, 1.0, QStringLiteral("Fake")};
}

// One editor window on the second of two side-by-side 1000×1000 displays.
WorkspaceConfiguration savedOnTwoDisplays(MonitorList monitors)
{
    WorkspaceConfiguration workspace = WorkspaceSamples::workspace(QStringLiteral("Desk"), 0);
    workspace.monitors = std::move(monitors);
    WindowInfo window = WorkspaceSamples::bareWindow();
    window.appName = QStringLiteral("Editor");
    window.windowTitle = QStringLiteral("doc");
    window.frame = QRectF(1100, 100, 400, 300);
    window.screen = 1;
    workspace.windows = {window};
    return workspace;
}

class WorkspaceManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        fakes.screens.list = {screen(QRect(0, 0, 1000, 1000), true)};
        fakes.windowSystem.add(1, 10, QStringLiteral("Editor"), QStringLiteral("doc"), QRect(5, 5, 50, 50));
    }

    WorkspaceManager& manager()
    {
        if (!manager_)
            manager_ = std::make_unique<WorkspaceManager>(fakes.services(), dir.path(), ownPid);
        return *manager_;
    }

    // Runs a restore to its end, moving the fake clock through its waits.
    std::optional<WorkspaceError> restore(const WorkspaceConfiguration& workspace, bool force)
    {
        bool finished = false;
        std::optional<WorkspaceError> result;
        manager().restoreWorkspace(workspace, force, [&](std::optional<WorkspaceError> error) {
            result = error;
            finished = true;
        });
        for (int i = 0; i < 200 && !finished; ++i)
            fakes.clock.advance(std::chrono::milliseconds(50));
        EXPECT_TRUE(finished);
        return result;
    }

    QTemporaryDir dir;
    FakeWorkspaceServices fakes;
    LogCapture log;
    std::unique_ptr<WorkspaceManager> manager_;
};

enum class Outcome { plain, scaled, mismatch };

struct RestoreCase {
    std::string name;
    MonitorList saved;
    bool force;
    QString score;
    Outcome outcome;
};

class RestoreDecision : public WorkspaceManagerTest, public testing::WithParamInterface<RestoreCase> {};

// Against one current 1000×1000 primary display.
const RestoreCase restoreCases[] = {
    {"AlmostSameMonitorRestoresPlainly",
     {WorkspaceSamples::monitor(0, QRectF(0, 0, 1364, 1000), true), },
     false, "96.0%", Outcome::plain},
    {"OneOfTwoMonitorsLeftRestoresScaled",
     {WorkspaceSamples::monitor(0, QRectF(0, 0, 1000, 1000), true), WorkspaceSamples::monitor(1, QRectF(1000, 0, 1000, 1000))},
     false, "80.0%", Outcome::scaled},
    {"FarOffSetupIsRefused",
     {WorkspaceSamples::monitor(0, QRectF(0, 0, 3000, 3000), true), WorkspaceSamples::monitor(1, QRectF(3000, 0, 1000, 1000))},
     false, "60.0%", Outcome::mismatch},
    {"ForcedRestoreOfAFarOffSetupIsPlain",
     {WorkspaceSamples::monitor(0, QRectF(0, 0, 3000, 3000), true), WorkspaceSamples::monitor(1, QRectF(3000, 0, 1000, 1000))},
     true, "60.0%", Outcome::plain},
    {"ForcedRestoreNeverScales",
     {WorkspaceSamples::monitor(0, QRectF(0, 0, 1000, 1000), true), WorkspaceSamples::monitor(1, QRectF(1000, 0, 1000, 1000))},
     true, "80.0%", Outcome::plain},
};

TEST_P(RestoreDecision, ScoreDecidesBetweenPlainScaledAndRefused)
{
    const RestoreCase& c = GetParam();
    WorkspaceConfiguration workspace = savedOnTwoDisplays(c.saved);
    // The saved window sits at 100,100 of its display, which starts at x = 1000 or 3000.
    if (c.saved.size() > 1)
        workspace.windows[0].frame.moveLeft(c.saved.at(1).frame.x() + 100);
    ASSERT_FALSE(manager().storage().saveWorkspace(workspace));
    QSignalSpy restoring(&manager(), &WorkspaceManager::isRestoringChanged);

    const std::optional<WorkspaceError> error = restore(workspace, c.force);

    EXPECT_TRUE(log.contains(QStringLiteral("  📊 Monitor match score: ") + c.score)) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(manager().isRestoring());
    EXPECT_EQ(restoring.count(), 2);
    const QRect frame = fakes.windowSystem.find(1)->frame;
    switch (c.outcome) {
    case Outcome::plain:
        EXPECT_FALSE(error);
        EXPECT_EQ(frame, workspace.windows[0].frame.toRect());
        EXPECT_FALSE(log.contains(QStringLiteral("with scaling")));
        break;
    case Outcome::scaled:
        EXPECT_FALSE(error);
        // Carried from the second saved display onto the only current one.
        EXPECT_EQ(frame, QRect(100, 100, 400, 300));
        EXPECT_TRUE(log.contains(QStringLiteral("🔄 Restoring workspace with scaling...")));
        break;
    case Outcome::mismatch:
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, WorkspaceError::restoreFailed(QStringLiteral("Monitor setup mismatch. Score: ") + c.score));
        EXPECT_EQ(manager().lastError(), error);
        EXPECT_EQ(frame, QRect(5, 5, 50, 50)) << "no window moved";
        EXPECT_TRUE(fakes.windowSystem.requests.isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Monitor setup differs significantly")));
        EXPECT_TRUE(log.contains(QStringLiteral("❌ Failed to restore workspace: Failed to restore workspace: "
                                                "Monitor setup mismatch. Score: ")
                                 + c.score));
        break;
    }
    // Only a restore that went through counts as a use.
    EXPECT_EQ(manager().storage().workspaces().first().lastUsed.has_value(), c.outcome != Outcome::mismatch);
    EXPECT_EQ(log.contains(QStringLiteral("✅ Workspace restored successfully")), c.outcome != Outcome::mismatch);
}

INSTANTIATE_TEST_SUITE_P(WorkspaceManager, RestoreDecision, testing::ValuesIn(restoreCases), CaseName());

TEST_F(WorkspaceManagerTest, RestoreWithoutWindowManagerFailsAndLeavesTheWorkspaceUnused)
{
    fakes.screens.list = {screen(QRect(0, 0, 1000, 1000), true)};
    WorkspaceConfiguration workspace = savedOnTwoDisplays({WorkspaceSamples::monitor(0, QRectF(0, 0, 1000, 1000), true)});
    ASSERT_FALSE(manager().storage().saveWorkspace(workspace));
    fakes.windowSystem.manager = false;
    EXPECT_EQ(restore(workspace, false), WorkspaceError::accessibilityPermissionDenied());
    EXPECT_EQ(manager().lastError(), WorkspaceError::accessibilityPermissionDenied());
    EXPECT_FALSE(manager().isRestoring());
    EXPECT_FALSE(manager().storage().workspaces().first().lastUsed);
}

TEST_F(WorkspaceManagerTest, SecondRestoreIsRefusedWhileOneRuns)
{
    WorkspaceConfiguration first = savedOnTwoDisplays({WorkspaceSamples::monitor(0, QRectF(0, 0, 1000, 1000), true)});
    first.windows[0].frame = QRectF(10, 20, 300, 200);
    first.windows[0].screen = 0;
    WorkspaceConfiguration second = first;
    second.id = QUuid::createUuid();
    second.name = QStringLiteral("Other");
    second.windows[0].frame = QRectF(600, 600, 100, 100);
    ASSERT_FALSE(manager().storage().saveWorkspace(first));
    ASSERT_FALSE(manager().storage().saveWorkspace(second));

    bool firstDone = false;
    std::optional<WorkspaceError> firstError;
    manager().restoreWorkspace(first, false, [&](std::optional<WorkspaceError> error) {
        firstDone = true;
        firstError = error;
    });
    ASSERT_FALSE(firstDone) << "the restore waits between windows";
    EXPECT_TRUE(manager().isRestoring());
    EXPECT_EQ(manager().restoringName(), QStringLiteral("Desk"));

    std::optional<std::optional<WorkspaceError>> secondResult;
    manager().restoreWorkspace(second, true, [&](std::optional<WorkspaceError> error) { secondResult = error; });
    ASSERT_TRUE(secondResult) << "refused at once";
    ASSERT_TRUE(*secondResult);
    EXPECT_EQ(secondResult->value().kind, WorkspaceError::Kind::restoreFailed);
    EXPECT_TRUE(secondResult->value().description().contains(QStringLiteral("Desk")));
    EXPECT_TRUE(manager().isRestoring()) << "the running restore keeps its state";

    for (int i = 0; i < 200 && !firstDone; ++i)
        fakes.clock.advance(std::chrono::milliseconds(50));
    ASSERT_TRUE(firstDone);
    EXPECT_FALSE(firstError);
    EXPECT_FALSE(manager().isRestoring());
    EXPECT_EQ(fakes.windowSystem.find(1)->frame, QRect(10, 20, 300, 200)) << "only the first restore moved it";
    EXPECT_FALSE(manager().storage().workspaces().at(1).lastUsed);
}

struct QuickSaveCase {
    std::string name;
    QList<ScreenDescription> screens;
    QString expected;
};

class QuickSave : public WorkspaceManagerTest, public testing::WithParamInterface<QuickSaveCase> {};

const QuickSaveCase quickSaveCases[] = {
    {"OneMonitor", {screen(QRect(0, 0, 1000, 1000), true)}, "Quick Save - 1 Monitor - 2025-03-01 09:05"},
    {"TwoMonitors",
     {screen(QRect(0, 0, 1000, 1000), true), screen(QRect(1000, 0, 800, 600))},
     "Quick Save - 2 Monitors - 2025-03-01 09:05"},
};

// The monitor count comes from the last scan, here one made after the displays changed.
TEST_P(QuickSave, NameHoldsMonitorCountAndLocalTime)
{
    const QuickSaveCase& c = GetParam();
    fakes.clock = FakeClock(QDateTime(QDate(2025, 3, 1), QTime(9, 5, 42)));  // local time
    manager();
    fakes.screens.change(c.screens);
    EXPECT_TRUE(log.contains(QStringLiteral("🖥️ Monitor configuration updated: %1 monitor(s)").arg(c.screens.size())));
    EXPECT_EQ(manager().currentMonitors().size(), c.screens.size());

    const WorkspaceManager::SaveResult result = manager().quickSaveWorkspace();
    ASSERT_TRUE(result.workspace) << (result.error ? result.error->description().toStdString() : "");
    EXPECT_EQ(result.workspace->name, c.expected);
    EXPECT_EQ(result.workspace->tags, QStringList{QStringLiteral("quick-save")});
    EXPECT_FALSE(result.workspace->notes);
    EXPECT_EQ(manager().storage().workspaces(), WorkspaceList{*result.workspace});
}

INSTANTIATE_TEST_SUITE_P(WorkspaceManager, QuickSave, testing::ValuesIn(quickSaveCases), CaseName());

TEST_F(WorkspaceManagerTest, SaveStoresTheScannedDesktop)
{
    QSignalSpy scanning(&manager(), &WorkspaceManager::isScanningChanged);
    const WorkspaceManager::SaveResult result =
        manager().saveCurrentWorkspace(QStringLiteral("Desk"), {QStringLiteral("t")}, QStringLiteral("n"));
    ASSERT_TRUE(result.workspace);
    const WorkspaceConfiguration& saved = *result.workspace;
    EXPECT_EQ(saved.name, QStringLiteral("Desk"));
    EXPECT_EQ(saved.createdAt, fakes.clock.now());
    EXPECT_FALSE(saved.lastUsed);
    ASSERT_EQ(saved.windows.size(), 1);
    EXPECT_EQ(saved.windows.first().frame, QRectF(5, 5, 50, 50));
    EXPECT_EQ(saved.monitors.size(), 1);
    EXPECT_EQ(saved.tags, QStringList{QStringLiteral("t")});
    EXPECT_EQ(saved.notes, QStringLiteral("n"));
    EXPECT_EQ(manager().storage().workspaces(), WorkspaceList{saved});
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Workspace saved: 1 windows across 1 monitor(s)")));
    EXPECT_EQ(scanning.count(), 2) << "set while scanning, cleared after";
    EXPECT_FALSE(manager().isScanning());
    EXPECT_FALSE(manager().lastError());
}

struct SaveFailureCase {
    std::string name;
    QString workspaceName;
    bool windowManager;
    bool anyWindow;
    WorkspaceError expected;
};

class SaveFailure : public WorkspaceManagerTest, public testing::WithParamInterface<SaveFailureCase> {};

const SaveFailureCase saveFailureCases[] = {
    {"EmptyName", "", true, true, WorkspaceError::invalidWorkspaceName()},
    {"NoWindowManager", "Desk", false, true, WorkspaceError::accessibilityPermissionDenied()},
    {"NothingOpen", "Desk", true, false, WorkspaceError::noWindowsFound()},
};

TEST_P(SaveFailure, NothingIsStoredAndTheErrorIsKept)
{
    const SaveFailureCase& c = GetParam();
    fakes.windowSystem.manager = c.windowManager;
    if (!c.anyWindow)
        fakes.windowSystem.windows.clear();
    const WorkspaceManager::SaveResult result = manager().saveCurrentWorkspace(c.workspaceName);
    EXPECT_FALSE(result.workspace);
    EXPECT_EQ(result.error, c.expected);
    EXPECT_EQ(manager().lastError(), c.expected);
    EXPECT_FALSE(manager().isScanning());
    EXPECT_TRUE(manager().storage().workspaces().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Failed to save workspace: ") + c.expected.description()));
}

INSTANTIATE_TEST_SUITE_P(WorkspaceManager, SaveFailure, testing::ValuesIn(saveFailureCases), CaseName());

TEST_F(WorkspaceManagerTest, ListsNewestFirstWhateverTheStorageOrder)
{
    WorkspaceConfiguration a = WorkspaceSamples::workspace(QStringLiteral("Middle"));
    a.createdAt = WorkspaceSamples::utc(2025, 3, 2, 8, 0, 0);
    WorkspaceConfiguration b = WorkspaceSamples::workspace(QStringLiteral("Newest"));
    b.createdAt = WorkspaceSamples::utc(2025, 3, 3, 8, 0, 0);
    WorkspaceConfiguration c = WorkspaceSamples::workspace(QStringLiteral("Oldest"));
    c.createdAt = WorkspaceSamples::utc(2025, 3, 1, 8, 0, 0);
    for (const auto& w : {a, b, c})
        ASSERT_FALSE(manager().storage().saveWorkspace(w));
    QStringList names;
    for (const WorkspaceConfiguration& w : manager().newestFirst())
        names << w.name;
    EXPECT_EQ(names, (QStringList{"Newest", "Middle", "Oldest"}));
}

} // namespace

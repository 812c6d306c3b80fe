#include "tests/support/FakeDialogService.h"
#include "tests/support/FakeWorkspaceServices.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TableTests.h"
#include "tests/support/WorkspaceSamples.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/WorkspaceMenuCommands.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 ownPid = 99;

QString titleAndText(const AlertRequest& alert)
{
    return alert.message + QStringLiteral(" | ") + alert.informativeText;
}

class WorkspaceMenuCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        fakes.screens.list = {ScreenDescription{QRect(0, 0, 1000, 1000), true, 1.0, QStringLiteral("Fake")}};
        fakes.windowSystem.add(1, 10, QStringLiteral("Editor"), QStringLiteral("doc"), QRect(5, 5, 50, 50));
        storageDir = dir.filePath(QStringLiteral("Workspaces"));
        manager = std::make_unique<WorkspaceManager>(fakes.services(), storageDir, ownPid);
        commands = std::make_unique<WorkspaceMenuCommands>(manager.get(), dialogs, fakes.services());
    }

    // A workspace of the editor window at frame, saved on one 1000×1000 display or on two.
    WorkspaceConfiguration store(const QString& name, QRectF frame, bool twoFarOffDisplays = false)
    {
        WorkspaceConfiguration workspace = WorkspaceSamples::workspace(name, 0);
        workspace.monitors = {WorkspaceSamples::monitor(0, QRectF(0, 0, 1000, 1000), true)};
        if (twoFarOffDisplays) {
            // Score 60 %: below what even a scaled restore accepts.
            workspace.monitors = {WorkspaceSamples::monitor(0, QRectF(0, 0, 3000, 3000), true),
                                  WorkspaceSamples::monitor(1, QRectF(3000, 0, 1000, 1000))};
        }
        WindowInfo window = WorkspaceSamples::bareWindow();
        window.appName = QStringLiteral("Editor");
        window.windowTitle = QStringLiteral("doc");
        window.frame = frame;
        workspace.windows = {window};
        EXPECT_FALSE(manager->storage().saveWorkspace(workspace));
        return workspace;
    }

    void runRestore(const QUuid& id)
    {
        commands->restoreWorkspace(id);
        for (int i = 0; i < 400 && manager->isRestoring(); ++i)
            fakes.clock.advance(std::chrono::milliseconds(50));
        EXPECT_FALSE(manager->isRestoring());
    }

    QStringList alertTitles() const
    {
        QStringList titles;
        for (const AlertRequest& alert : dialogs.alerts)
            titles << alert.message;
        return titles;
    }

    QTemporaryDir dir;
    QString storageDir;
    FakeWorkspaceServices fakes;
    FakeDialogService dialogs;
    LogCapture log;
    std::unique_ptr<WorkspaceManager> manager;
    std::unique_ptr<WorkspaceMenuCommands> commands;
};

struct SaveDialogCase {
    std::string name;
    int button;
    QString typed;
    QString savedAs;  // empty: nothing saved and no alert
};

class SaveDialog : public WorkspaceMenuCommandsTest, public testing::WithParamInterface<SaveDialogCase> {};

const SaveDialogCase saveDialogCases[] = {
    {"NameIsTrimmed", 0, " \tMy Desk \n", "My Desk"},
    {"OnlySpacesAreIgnored", 0, "    ", ""},
    {"CancelSavesNothing", 1, "My Desk", ""},
    {"DismissedSavesNothing", -1, "My Desk", ""},
};

TEST_P(SaveDialog, AsksForANameAndSavesUnderTheTrimmedOne)
{
    const SaveDialogCase& c = GetParam();
    dialogs.promptAnswer = {c.button, c.typed};
    commands->saveCurrentWorkspace();

    ASSERT_EQ(dialogs.prompts.size(), 1);
    const TextPromptRequest& prompt = dialogs.prompts.first();
    EXPECT_EQ(titleAndText(prompt.alert), QStringLiteral("Save Current Workspace | Enter a name for this workspace:"));
    EXPECT_EQ(prompt.alert.style, AlertRequest::Style::informational);
    EXPECT_EQ(prompt.alert.buttons, (QStringList{"Save", "Cancel"}));
    EXPECT_EQ(prompt.placeholder, QStringLiteral("e.g., Parlovox Development"));
    EXPECT_EQ(prompt.fieldSize, QSize(300, 24));

    if (c.savedAs.isEmpty()) {
        EXPECT_TRUE(manager->storage().workspaces().isEmpty());
        EXPECT_TRUE(dialogs.alerts.isEmpty());
        return;
    }
    ASSERT_EQ(manager->storage().workspaces().size(), 1);
    EXPECT_EQ(manager->storage().workspaces().first().name, c.savedAs);
    EXPECT_TRUE(manager->storage().workspaces().first().tags.isEmpty());
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(titleAndText(dialogs.alerts.first()),
              QStringLiteral("Workspace Saved | '") + c.savedAs + QStringLiteral("' has been saved successfully."));
}

INSTANTIATE_TEST_SUITE_P(WorkspaceMenuCommands, SaveDialog, testing::ValuesIn(saveDialogCases), CaseName());

TEST_F(WorkspaceMenuCommandsTest, SaveAndQuickSaveFailuresAreCriticalAlerts)
{
    fakes.windowSystem.windows.clear();
    dialogs.promptAnswer = {0, QStringLiteral("Desk")};
    commands->saveCurrentWorkspace();
    commands->quickSaveWorkspace();
    ASSERT_EQ(dialogs.alerts.size(), 2);
    const QString nothing = WorkspaceError::noWindowsFound().description();
    EXPECT_EQ(titleAndText(dialogs.alerts.at(0)), QStringLiteral("Error | Failed to save workspace: ") + nothing);
    EXPECT_EQ(titleAndText(dialogs.alerts.at(1)), QStringLiteral("Error | Quick save failed: ") + nothing);
    EXPECT_EQ(dialogs.alerts.at(0).style, AlertRequest::Style::critical);
    EXPECT_TRUE(manager->storage().workspaces().isEmpty());
}

TEST_F(WorkspaceMenuCommandsTest, QuickSaveSaysItIsComplete)
{
    commands->quickSaveWorkspace();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(titleAndText(dialogs.alerts.first()), QStringLiteral("Quick Save Complete | Workspace saved successfully."));
    EXPECT_EQ(manager->storage().workspaces().size(), 1);
}

TEST_F(WorkspaceMenuCommandsTest, SavesOnALimitedDesktopSayWhatWasLeftOut)
{
    WorkspaceServices services = fakes.services();
    services.limitation = QStringLiteral("Only XWayland windows can be saved.");
    WorkspaceManager limited(services, dir.filePath(QStringLiteral("Limited")), ownPid);
    WorkspaceMenuCommands limitedCommands(&limited, dialogs, services);
    limitedCommands.quickSaveWorkspace();
    dialogs.promptAnswer = {0, QStringLiteral("Desk")};
    limitedCommands.saveCurrentWorkspace();
    ASSERT_EQ(dialogs.alerts.size(), 2);
    EXPECT_EQ(titleAndText(dialogs.alerts[0]),
              QStringLiteral("Quick Save Complete | Workspace saved successfully.\n\nOnly XWayland windows can be saved."));
    EXPECT_EQ(titleAndText(dialogs.alerts[1]),
              QStringLiteral("Workspace Saved | 'Desk' has been saved successfully.\n\nOnly XWayland windows can be saved."));
}

TEST_F(WorkspaceMenuCommandsTest, MatchingSetupRestoresWithoutAsking)
{
    const WorkspaceConfiguration desk = store(QStringLiteral("Desk"), QRectF(10, 20, 300, 200));
    runRestore(desk.id);
    EXPECT_EQ(fakes.windowSystem.find(1)->frame, QRect(10, 20, 300, 200));
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(titleAndText(dialogs.alerts.first()), QStringLiteral("Workspace Restored | 'Desk' has been restored."));
}

TEST_F(WorkspaceMenuCommandsTest, RestoreThatBroughtBackLessSaysHowMuch)
{
    WorkspaceConfiguration desk = store(QStringLiteral("Desk"), QRectF(10, 20, 300, 200));
    // A second editor window was saved; the editor cannot be started for it.
    desk.windows.append(desk.windows.first());
    desk.windows.last().windowTitle = QStringLiteral("notes");
    ASSERT_FALSE(manager->storage().saveWorkspace(desk));
    runRestore(desk.id);
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts.first().style, AlertRequest::Style::warning);
    EXPECT_EQ(titleAndText(dialogs.alerts.first()),
              QStringLiteral("Workspace Restored in Part | 'Desk' has been restored in part: 1/2 windows; not restored: Editor."));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Workspace restored in part: 1/2 windows; not restored: Editor")));
}

struct MismatchCase {
    std::string name;
    int answer;
    bool restored;
};

class MismatchQuestion : public WorkspaceMenuCommandsTest, public testing::WithParamInterface<MismatchCase> {};

const MismatchCase mismatchCases[] = {
    {"RestoreAnywayRestoresPlainly", 0, true},
    {"CancelLeavesTheWindows", 1, false},
};

TEST_P(MismatchQuestion, AFailedFirstAttemptAsksWhetherToRestoreAnyway)
{
    const MismatchCase& c = GetParam();
    // On the second of the far-off displays: a scaled restore would move it elsewhere.
    const WorkspaceConfiguration desk = store(QStringLiteral("Desk"), QRectF(600, 700, 300, 200), true);
    dialogs.queuedAnswers = {c.answer};
    runRestore(desk.id);

    ASSERT_GE(dialogs.alerts.size(), 1);
    const AlertRequest& question = dialogs.alerts.first();
    EXPECT_EQ(titleAndText(question),
              QStringLiteral("Monitor Setup Mismatch | The saved workspace was created for a different monitor setup. "
                             "Do you want to restore it anyway? Windows may be scaled or repositioned."));
    EXPECT_EQ(question.style, AlertRequest::Style::warning);
    EXPECT_EQ(question.buttons, (QStringList{"Restore Anyway", "Cancel"}));
    if (c.restored) {
        EXPECT_EQ(fakes.windowSystem.find(1)->frame, QRect(600, 700, 300, 200)) << "the saved frame, unscaled";
        EXPECT_EQ(alertTitles(), (QStringList{"Monitor Setup Mismatch", "Workspace Restored"}));
        EXPECT_TRUE(manager->storage().workspaces().first().lastUsed);
    } else {
        EXPECT_EQ(fakes.windowSystem.find(1)->frame, QRect(5, 5, 50, 50));
        EXPECT_EQ(alertTitles(), QStringList{"Monitor Setup Mismatch"});
        EXPECT_FALSE(manager->storage().workspaces().first().lastUsed);
    }
}

INSTANTIATE_TEST_SUITE_P(WorkspaceMenuCommands, MismatchQuestion, testing::ValuesIn(mismatchCases), CaseName());

TEST_F(WorkspaceMenuCommandsTest, MissingWindowManagerIsAskedAboutThenReportedByTheRetry)
{
    const WorkspaceConfiguration desk = store(QStringLiteral("Desk"), QRectF(10, 20, 300, 200));
    fakes.windowSystem.manager = false;
    dialogs.queuedAnswers = {0};
    runRestore(desk.id);
    EXPECT_EQ(alertTitles(), (QStringList{"Monitor Setup Mismatch", "Error"}));
    EXPECT_EQ(dialogs.alerts.last().informativeText,
              QStringLiteral("Failed to restore workspace: ") + WorkspaceError::accessibilityPermissionDenied().description());
    EXPECT_EQ(dialogs.alerts.last().style, AlertRequest::Style::critical);
}

TEST_F(WorkspaceMenuCommandsTest, UnknownWorkspaceRestoresNothing)
{
    runRestore(QUuid::createUuid());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_TRUE(fakes.windowSystem.requests.isEmpty());
}

TEST_F(WorkspaceMenuCommandsTest, ManageWithoutWorkspacesSaysSo)
{
    commands->manageWorkspaces();
    EXPECT_TRUE(dialogs.pickers.isEmpty());
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(titleAndText(dialogs.alerts.first()), QStringLiteral("No Workspaces | You don't have any saved workspaces yet."));
}

struct ManageCase {
    std::string name;
    ListPickerAnswer picked;
    QList<int> answers;       // to the alerts that follow
    QStringList alerts;
    QStringList left;         // names stored afterwards
};

class ManageDialog : public WorkspaceMenuCommandsTest, public testing::WithParamInterface<ManageCase> {};

const ManageCase manageCases[] = {
    {"DoneChangesNothing", {0, 1}, {}, {}, {"Newest", "Oldest", "Middle"}},
    {"DeleteWithoutSelection", {1, -1}, {0}, {"No Selection"}, {"Newest", "Oldest", "Middle"}},
    {"DeleteConfirmed", {1, 1}, {0, 0}, {"Delete Workspace?", "Workspace Deleted"}, {"Newest", "Oldest"}},
    {"DeleteCancelled", {1, 1}, {1}, {"Delete Workspace?"}, {"Newest", "Oldest", "Middle"}},
};

TEST_P(ManageDialog, ListsNewestFirstAsTheMenuDoesAndDeletesTheSelectedOne)
{
    const ManageCase& c = GetParam();
    // Stored in an order that is neither newest nor oldest first.
    for (const auto& [name, day] : {std::pair{"Newest", 3}, {"Oldest", 1}, {"Middle", 2}}) {
        WorkspaceConfiguration w = WorkspaceSamples::workspace(QString::fromUtf8(name), day);
        w.createdAt = WorkspaceSamples::utc(2025, 3, day, 8, 0, 0);
        ASSERT_FALSE(manager->storage().saveWorkspace(w));
    }
    dialogs.pickerAnswer = c.picked;
    dialogs.queuedAnswers = c.answers;
    commands->manageWorkspaces();

    ASSERT_EQ(dialogs.pickers.size(), 1);
    const ListPickerRequest& picker = dialogs.pickers.first();
    EXPECT_EQ(titleAndText(picker.alert),
              QStringLiteral("Manage Workspaces | Select a workspace to delete, or click Done to cancel."));
    EXPECT_EQ(picker.alert.buttons, (QStringList{"Done", "Delete Selected"}));
    EXPECT_EQ(picker.listSize, QSize(400, 200));
    ASSERT_EQ(picker.rows.size(), 3);
    EXPECT_EQ(picker.rows.at(0).title, QStringLiteral("Newest"));
    EXPECT_EQ(picker.rows.at(0).detail, QStringLiteral("3 windows, 2 monitor(s)"));
    EXPECT_EQ(picker.rows.at(1).title, QStringLiteral("Middle"));
    EXPECT_EQ(picker.rows.at(2).title, QStringLiteral("Oldest"));

    EXPECT_EQ(alertTitles(), c.alerts);
    if (c.alerts.value(0) == QLatin1String("No Selection"))
        EXPECT_EQ(dialogs.alerts.first().informativeText, QStringLiteral("Please select a workspace to delete."));
    if (c.alerts.value(0) == QLatin1String("Delete Workspace?")) {
        EXPECT_EQ(dialogs.alerts.first().informativeText,
                  QStringLiteral("Are you sure you want to delete 'Middle'? This action cannot be undone."));
        EXPECT_EQ(dialogs.alerts.first().buttons, (QStringList{"Delete", "Cancel"}));
    }
    if (c.alerts.size() == 2)
        EXPECT_EQ(dialogs.alerts.last().informativeText, QStringLiteral("'Middle' has been deleted successfully."));
    QStringList left;
    for (const WorkspaceConfiguration& w : manager->storage().workspaces())
        left << w.name;
    EXPECT_EQ(left, c.left);
}

INSTANTIATE_TEST_SUITE_P(WorkspaceMenuCommands, ManageDialog, testing::ValuesIn(manageCases), CaseName());

TEST_F(WorkspaceMenuCommandsTest, DeleteWhoseWriteFailsIsReportedAndTheFileKeepsTheWorkspace)
{
    store(QStringLiteral("Keep"), QRectF(0, 0, 10, 10));
    // The folder moves away and a plain file takes its place: no write gets through, even as root.
    const QString moved = dir.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(storageDir, moved));
    QFile blocker(storageDir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    dialogs.pickerAnswer = {1, 0};
    dialogs.queuedAnswers = {0, 0};
    commands->manageWorkspaces();
    EXPECT_EQ(alertTitles(), (QStringList{"Delete Workspace?", "Error"}));
    EXPECT_TRUE(dialogs.alerts.last().informativeText.startsWith(
        QStringLiteral("Failed to delete workspace: Failed to save workspace: ")));
    EXPECT_EQ(dialogs.alerts.last().style, AlertRequest::Style::critical);

    // The file still holds it: after the next start it is back.
    ASSERT_TRUE(QFile::remove(storageDir));
    ASSERT_TRUE(QDir().rename(moved, storageDir));
    WorkspaceStorage reloaded(storageDir, fakes.clock);
    ASSERT_EQ(reloaded.workspaces().size(), 1);
    EXPECT_EQ(reloaded.workspaces().first().name, QStringLiteral("Keep"));
}

struct PermissionCase {
    std::string name;
    bool terminalOpen;
    QString title;
    AlertRequest::Style style;
};

class TerminalPermission : public WorkspaceMenuCommandsTest, public testing::WithParamInterface<PermissionCase> {};

const PermissionCase permissionCases[] = {
    {"Granted", true, QString::fromUtf8("Terminal Folders Work ✅"), AlertRequest::Style::informational},
    {"NoTerminalOpen", false, QStringLiteral("Terminal Folders Not Available"), AlertRequest::Style::warning},
};

TEST_P(TerminalPermission, ChecksAndExplains)
{
    const PermissionCase& c = GetParam();
    if (c.terminalOpen)
        fakes.windowSystem.add(2, 20, QStringLiteral("XTerm"), QStringLiteral("shell"), QRect(0, 0, 10, 10));
    commands->requestTerminalPermission();
    EXPECT_TRUE(log.contains(QStringLiteral("🔐 User requested Terminal automation permission...")));
    ASSERT_EQ(dialogs.alerts.size(), 1) << "one alert, the command's own";
    EXPECT_EQ(dialogs.alerts.first().message, c.title);
    EXPECT_EQ(dialogs.alerts.first().style, c.style);
    // Either way the user learns which terminals keep their folders.
    EXPECT_TRUE(dialogs.alerts.first().informativeText.contains(
        QStringLiteral("GNOME Terminal, Konsole and other terminals that show several windows from one process: "
                       "only when the window title shows the whole folder path")))
        << dialogs.alerts.first().informativeText.toStdString();
}

INSTANTIATE_TEST_SUITE_P(WorkspaceMenuCommands, TerminalPermission, testing::ValuesIn(permissionCases), CaseName());

TEST(WorkspaceMenuCommandsWithoutManager, OnlyTheTerminalPermissionCommandDoesAnything)
{
    FakeWorkspaceServices fakes;
    FakeDialogService dialogs;
    dialogs.promptAnswer = {0, QStringLiteral("Desk")};
    WorkspaceMenuCommands commands(nullptr, dialogs, fakes.services());
    commands.saveCurrentWorkspace();
    commands.quickSaveWorkspace();
    commands.restoreWorkspace(QUuid::createUuid());
    commands.manageWorkspaces();
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    EXPECT_TRUE(dialogs.pickers.isEmpty());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    commands.requestTerminalPermission();
    EXPECT_EQ(dialogs.alerts.size(), 1);
}

} // namespace

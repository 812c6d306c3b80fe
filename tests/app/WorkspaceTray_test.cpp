// The workspaces tray icon of the running shell, clicked like a user under trayer.
#include "app/SessionBusService.h"
#include "app/TrayShell.h"
#include "app/AppServices.h"
#include "app/WorkspaceMenu.h"
#include "platform/linux/gio/GioApplicationLauncher.h"
#include "platform/linux/gui/QtScreenSource.h"
#include "platform/linux/proc/ProcProcessTable.h"
#include "platform/linux/time/SystemClock.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11GlobalHotkeySource.h"
#include "platform/linux/x11/X11KeystrokeSender.h"
#include "platform/linux/x11/X11WindowSystem.h"
#include "settings/ApiKeyStore.h"
#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakePresenceSources.h"
#include "tests/support/FakeSpeechRecognizer.h"
#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/FakeMicrophonePermission.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/InMemorySecretStore.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"
#include "workspaces/WorkspaceManager.h"

#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Xlib last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// A pointer click as another X client makes it.
void click(QPoint at, unsigned int button)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

QAction* actionNamed(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

class WorkspaceTray : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "the desktop session runs a tray";
        ASSERT_TRUE(x11.isOpen());
        // The workspaces file goes to a folder of this test.
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        settings = temp.load();
        apiKeys = std::make_unique<ApiKeyStore>(*settings, secrets);
        windowSystem = std::make_unique<X11WindowSystem>(x11.display());
        keystrokes = std::make_unique<X11KeystrokeSender>(x11.display(), clock);
        const WorkspaceServices workspaces{*windowSystem, screens, launcher, processes, *keystrokes, clock, &dialogs};
        services = std::make_unique<AppServices>(AppServices{
            *apiKeys, hotkeys,
            DictationServices{clock, audio, microphone, clipboard, notifications, dialogs,
                              [this] { return apiKeys->resolve(); }},
            {},
            WakeWordServices{recognizers, [] { return std::make_unique<FakeAudioInput>(); }, clock, screenLock,
                             idleTime},
            workspaces});
        delegate = std::make_unique<TrayShell>(*settings, *services, bus);
        delegate->start();
    }

    void TearDown() override
    {
        delegate.reset();
        if (terminal.state() != QProcess::NotRunning) {
            terminal.kill();
            terminal.waitForFinished(3000);
        }
    }

    // Clicks the tray icon and waits for the menu to open.
    bool openMenu(unsigned int button)
    {
        QSystemTrayIcon* item = delegate->workspaceStatusItem();
        if (!waitFor([&] { return !item->geometry().isEmpty(); }))
            return false;
        click(item->geometry().center(), button);
        return waitFor([&] { return delegate->workspaceMenu()->isVisible(); });
    }

    void clickItem(const QString& text)
    {
        WorkspaceMenu& menu = *delegate->workspaceMenu();
        QAction* action = actionNamed(menu, text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        click(menu.mapToGlobal(menu.actionGeometry(action).center()), 1);
        ASSERT_TRUE(waitFor([&] { return !menu.isVisible(); }));
    }

    bool alerted(const QString& title)
    {
        return waitFor([&] {
            return std::any_of(dialogs.alerts.begin(), dialogs.alerts.end(),
                               [&](const AlertRequest& a) { return a.message == title; });
        }, 15000);
    }

    QTemporaryDir dataHome;
    TempSettings temp;
    std::unique_ptr<AppSettings> settings;
    InMemorySecretStore secrets;
    std::unique_ptr<ApiKeyStore> apiKeys;
    SystemClock clock;
    FakeAudioInput audio;
    FakeMicrophonePermission microphone;
    FakeClipboard clipboard;
    FakeNotificationService notifications;
    FakeDialogService dialogs;
    FakeSpeechRecognizerFactory recognizers;
    FakeScreenLockSource screenLock;
    FakeIdleTimeSource idleTime;
    X11Connection x11;
    X11GlobalHotkeySource hotkeys{x11};
    std::unique_ptr<X11WindowSystem> windowSystem;
    std::unique_ptr<X11KeystrokeSender> keystrokes;
    QtScreenSource screens;
    GioApplicationLauncher launcher;
    ProcProcessTable processes;
    SessionBusService bus;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<TrayShell> delegate;
    QProcess terminal;
};

TEST_F(WorkspaceTray, SaveFromTheMenuMoveAWindowAndRestoreIt)
{
    ASSERT_NE(delegate->workspaceManager(), nullptr);
    terminal.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("50x8+150+150")});
    ASSERT_TRUE(terminal.waitForStarted());
    std::optional<SystemWindow> shell;
    ASSERT_TRUE(waitFor([&] {
        for (const SystemWindow& w : windowSystem->managedWindows()) {
            if (w.pid == terminal.processId() && w.isViewable)
                shell = w;
        }
        return shell.has_value();
    }, 10000));
    const QRect home = shell->frame;

    // A left click opens the menu too.
    dialogs.promptAnswer = {0, QStringLiteral("  Menu Desk  ")};
    ASSERT_TRUE(openMenu(1));
    EXPECT_NE(actionNamed(*delegate->workspaceMenu(), QStringLiteral("No saved workspaces")), nullptr);
    clickItem(QString::fromUtf8("💾 Save Current Workspace..."));
    ASSERT_TRUE(alerted(QStringLiteral("Workspace Saved")));
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(delegate->workspaceManager()->storage().workspaces().first().name, QStringLiteral("Menu Desk"));

    ASSERT_TRUE(windowSystem->setPosition(shell->id, QPoint(800, 500), nullptr));
    ASSERT_TRUE(waitFor([&] { return windowSystem->window(shell->id)->frame.topLeft() == QPoint(800, 500); }));

    QStringList tooltips;
    QObject::connect(delegate->workspaceManager(), &WorkspaceManager::isRestoringChanged, [&] {
        tooltips << delegate->workspaceStatusItem()->toolTip();
    });
    ASSERT_TRUE(openMenu(3));
    clickItem(QString::fromUtf8("📦 Menu Desk"));
    ASSERT_TRUE(alerted(QStringLiteral("Workspace Restored")));
    EXPECT_TRUE(waitFor([&] { return windowSystem->window(shell->id)->frame == home; }));
    EXPECT_EQ(tooltips, (QStringList{QString::fromUtf8("Restoring Menu Desk…"), QStringLiteral("Workspaces")}));
}

} // namespace

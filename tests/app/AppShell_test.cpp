#include "app/SessionBusService.h"
#include "app/TrayShell.h"
#include "app/FloatingWindow.h"
#include "app/AppServices.h"
#include "app/TranscriptionMenu.h"
#include "app/TrayStatusIcon.h"
#include "dictation/RecordingController.h"
#include "dictation/TranscriptDelivery.h"
#include "platform/linux/time/SystemClock.h"
#include "platform/linux/audio/WavFileAudioInput.h"
#include "platform/linux/audio/DesktopMicrophonePermission.h"
#include "platform/linux/gui/QtClipboardService.h"
#include "platform/linux/dbus/FreedesktopNotificationService.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11GlobalHotkeySource.h"
#include "settings/ApiKeyStore.h"
#include "settings/InProcessNotificationCenter.h"
#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/FakeRealtimeServer.h"
#include "tests/support/InMemorySecretStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NotificationServerStub.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"
#include "tests/support/WavWriter.h"
#include "tests/support/SettleWidget.h"
#include "tests/support/FakePresenceSources.h"
#include "tests/support/FakeSpeechRecognizer.h"
#include "ui/SettingsView.h"
#include "ui/WakeWordOverlayView.h"
#include "ui/WakeWordOverlayWindow.h"
#include "wakeword/WakeWordController.h"
#include "wakeword/PresenceMonitor.h"
#include "wakeword/WakeWordEngine.h"

#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Presses Super+Shift+<key> as another X client would.
void pressHotkey(KeySym key)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const KeyCode super = XKeysymToKeycode(display, XK_Super_L);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode letter = XKeysymToKeycode(display, key);
    for (KeyCode code : {super, shift, letter})
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (KeyCode code : {letter, shift, super})
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

void saveScreenshot(QWidget* widget, const QString& name)
{
    ASSERT_TRUE(settleWidget(widget));
    QDir().mkpath(SCREENSHOT_DIR);
    EXPECT_TRUE(widget->grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name)) << name.toStdString();
}

// A barrier: true once everything posted to the main thread before this call
// has run (zero timers and queued calls run in the order they were posted).
bool passBarrier()
{
    bool reached = false;
    QTimer::singleShot(0, qApp, [&] { reached = true; });
    return waitFor([&] { return reached; });
}

class AppShellTest : public ::testing::Test {
protected:
    void SetUp() override { build(notifications, "sk-test"); }

    // The shell over the given notification service, with this key stored (none when empty).
    void build(NotificationService& notificationService, const QString& key)
    {
        ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "the desktop session runs a tray";
        const AudioFormat format{48000, 1};
        wavPath = wavDir.filePath("speech.wav");
        ASSERT_TRUE(WavWriter::write(wavPath, format, WavWriter::sine(format, 3.0, 440, 0.3)));
        temp.seed({{"openAIBaseURL", server.baseUrl()}});
        settings = temp.load();
        if (!key.isEmpty())
            secrets.entries.insert(ApiKeyStore::kSecretName, key);
        apiKeys = std::make_unique<ApiKeyStore>(*settings, secrets);
        apiKeys->migrate();
        audio = std::make_unique<WavFileAudioInput>(wavPath, WavFileAudioInput::Pacing::realTime);
        services = std::make_unique<AppServices>(AppServices{
            *apiKeys, hotkeys,
            DictationServices{clock, *audio, microphone, clipboard, notificationService, dialogs,
                              [this] { return apiKeys->resolve(); }},
            {},
            WakeWordServices{recognizers,
                             [this] {
                                 auto input = std::make_unique<FakeAudioInput>();
                                 input->failStart = wakeMicrophoneFails;
                                 return input;
                             },
                             clock, screenLock, idleTime}});
        delegate = std::make_unique<TrayShell>(*settings, *services, bus);
    }

    void launch()
    {
        delegate->start();
        ASSERT_TRUE(waitFor([&] { return delegate->recordingWindow() && delegate->claudeWindow(); }));
    }

    FakeRealtimeServer server;
    QTemporaryDir wavDir;
    QString wavPath;
    TempSettings temp;
    InMemorySecretStore secrets;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ApiKeyStore> apiKeys;
    SystemClock clock;
    std::unique_ptr<WavFileAudioInput> audio;
    DesktopMicrophonePermission microphone;
    QtClipboardService clipboard;
    FakeNotificationService notifications;
    FakeDialogService dialogs;
    X11Connection x11;
    X11GlobalHotkeySource hotkeys{x11};
    FakeSpeechRecognizerFactory recognizers;
    FakeScreenLockSource screenLock;
    FakeIdleTimeSource idleTime;
    bool wakeMicrophoneFails = false;
    SessionBusService bus;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<TrayShell> delegate;
};

TEST_F(AppShellTest, LaunchPrintsItsStepsInOrderAndShowsNoWindow)
{
    LogCapture log;
    launch();
    ASSERT_TRUE(passBarrier());
    const QString out = QString::fromStdString(log.output());
    const qsizetype check = out.indexOf(QString::fromUtf8("🔍 Checking microphone permission status..."));
    const qsizetype hotkeys = out.indexOf(QString::fromUtf8("⌨️ Global hotkeys registered: Super+Shift+B and Super+Shift+X"));
    const qsizetype granted = out.indexOf(QString::fromUtf8("✅ Microphone already authorized"));
    EXPECT_GE(check, 0);
    EXPECT_GT(hotkeys, check);
    EXPECT_GT(granted, check);
    EXPECT_EQ(out.indexOf("Speech recognition"), -1) << "voice control is off";
    EXPECT_FALSE(delegate->recordingWindow()->isVisible());
    EXPECT_FALSE(delegate->claudeWindow()->isVisible());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(AppShellTest, ThreeTrayIconsWithTheirDescriptions)
{
    launch();
    const QList<std::pair<QSystemTrayIcon*, QString>> items{
        {delegate->statusItem(), "Parlovox Transcription"},
        {delegate->workspaceStatusItem(), "Workspaces"},
        {delegate->claudeStatusItem(), "Claude Voice Control"}};
    for (const auto& [item, tip] : items) {
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isVisible());
        EXPECT_EQ(item->toolTip(), tip);
        EXPECT_FALSE(item->icon().isNull());
        // Embedded in the tray, each icon has a place on the screen.
        EXPECT_TRUE(waitFor([&] { return !item->geometry().isEmpty(); })) << tip.toStdString();
    }
}

TEST_F(AppShellTest, HotkeyStartsAndStopsARecordingThatEndsOnTheClipboard)
{
    launch();
    RecordingController& controller = *delegate->recordingController();
    server.script.transcript = QString::fromUtf8("Grüezi mitenand");
    settings->setPreserveDialect(false);

    pressHotkey(XK_b);
    ASSERT_TRUE(waitFor([&] { return controller.isRecording(); }, 10000));
    EXPECT_EQ(delegate->statusIcon()->symbol(), "mic.circle.fill");
    ASSERT_TRUE(waitFor([&] { return !server.connections().isEmpty() && server.lastConnection().audioBytes > 24000; }, 10000));

    pressHotkey(XK_x);  // the other combination does the same
    ASSERT_TRUE(waitFor([&] { return !controller.isRecording(); }, 10000));
    EXPECT_EQ(delegate->statusIcon()->symbol(), "mic.fill");
    ASSERT_TRUE(waitFor([&] { return controller.delivery().transcriptionText() == QString::fromUtf8("Grüezi mitenand"); }, 10000));
    EXPECT_EQ(clipboard.text(), QString::fromUtf8("Grüezi mitenand"));
    ASSERT_FALSE(notifications.posted.isEmpty());
    EXPECT_EQ(notifications.posted.last().title, "Transcription Ready");
    EXPECT_EQ(notifications.posted.last().body, QString::fromUtf8("Grüezi mitenand"));
}

TEST_F(AppShellTest, WindowsToggleFromTheTrayAndSurviveClosing)
{
    launch();
    FloatingWindow* window = delegate->recordingWindow();
    QWidget* content = window->content();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(window->size(), QSize(380, 480));
    EXPECT_EQ(window->minimumSize(), QSize(320, 350));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->geometry().right(), area.right() - 20);
    EXPECT_EQ(window->geometry().top(), area.top() + 20);

    delegate->transcriptionButtonClicked();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    saveScreenshot(window, "recording-window.png");
    window->close();
    EXPECT_FALSE(window->isVisible());
    delegate->transcriptionButtonClicked();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(delegate->recordingWindow(), window);
    EXPECT_EQ(window->content(), content) << "state survives closing";
    delegate->transcriptionButtonClicked();
    EXPECT_FALSE(window->isVisible());

    FloatingWindow* claude = delegate->claudeWindow();
    EXPECT_EQ(claude->size(), QSize(500, 700));
    EXPECT_EQ(claude->minimumSize(), QSize(400, 500));
    delegate->claudeButtonClicked();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(claude));
    saveScreenshot(claude, "claude-window.png");
    delegate->claudeButtonClicked();
    EXPECT_FALSE(claude->isVisible());
}

TEST_F(AppShellTest, TranscriptionMenuItemsInOrder)
{
    launch();
    TranscriptionMenu* menu = delegate->transcriptionMenu();
    ASSERT_EQ(delegate->statusItem()->contextMenu(), menu);
    emit menu->aboutToShow();
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    EXPECT_EQ(titles, QStringList({"Show Window", "Recent", "---", QString::fromUtf8("💤 Listening Mode: An (\"Hey Vorni\")"),
                                   "---", "Settings...", "---", "Quit Parlovox"}));
    EXPECT_FALSE(menu->actions().at(1)->isEnabled()) << "nothing dictated yet";
    EXPECT_EQ(menu->actions().at(5)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(menu->actions().at(7)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(TranscriptionMenu::wakeWordItemTitle(true, "Hey Vorni"), QString::fromUtf8("👂 Listening Mode: Aus"));

    menu->actions().at(0)->trigger();
    EXPECT_TRUE(delegate->recordingWindow()->isVisible());

    menu->actions().at(5)->trigger();
    ASSERT_NE(delegate->settingsView(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->settingsView()));
    saveScreenshot(delegate->settingsView(), "settings-window-from-menu.png");
}

// Records until the stand-in has heard some audio, then stops and waits for the text.
void dictate(RecordingController& controller, FakeRealtimeServer& server, const QString& text)
{
    server.script.transcript = text;
    const qsizetype connections = server.connections().size();
    controller.startRecording(RecordingTrigger::userInitiated);
    ASSERT_TRUE(waitFor([&] {
        return server.connections().size() > connections && server.lastConnection().audioBytes > 24000;
    }, 10000));
    controller.stopRecording();
    ASSERT_TRUE(waitFor([&] { return controller.delivery().transcriptionText() == text; }, 10000));
}

TEST_F(AppShellTest, RecentListsTheLastDictationsNewestFirstAndCopiesOneAgain)
{
    launch();
    settings->setPreserveDialect(false);
    RecordingController& controller = *delegate->recordingController();
    const QString longText = QString(60, QChar(u'x')) + QString::fromUtf8(" Ende");
    for (const QString& text : {QStringLiteral("Erster Text"), QString::fromUtf8("Zweiter \"Text\" & <mehr>"), longText})
        dictate(controller, server, text);

    TranscriptionMenu* menu = delegate->transcriptionMenu();
    emit menu->aboutToShow();
    QAction* recent = menu->actions().at(1);
    ASSERT_NE(recent->menu(), nullptr);
    EXPECT_TRUE(recent->isEnabled());
    QStringList labels;
    for (QAction* item : recent->menu()->actions())
        labels << item->text().replace("&&", "&");  // a menu's "&" marks a mnemonic unless doubled
    EXPECT_EQ(labels, QStringList({QString(49, QChar(u'x')) + QChar(0x2026), QString::fromUtf8("Zweiter \"Text\" & <mehr>"),
                                   "Erster Text"}));

    clipboard.setText("something else");
    recent->menu()->actions().at(2)->trigger();
    EXPECT_TRUE(waitFor([&] { return clipboard.text() == "Erster Text"; }));
    recent->menu()->actions().at(0)->trigger();
    EXPECT_TRUE(waitFor([&] { return clipboard.text() == longText; })) << "the whole text, not the label";
}

// A user without a key, on a notification server that shows buttons.
class FirstRunTest : public AppShellTest {
protected:
    void SetUp() override
    {
        qunsetenv("OPENAI_API_KEY");
        ASSERT_TRUE(notificationServer.isRegistered());
        notificationServer.capabilities << "actions";
        build(desktopNotifications, QString());
    }

    NotificationServerStub notificationServer;
    FreedesktopNotificationService desktopNotifications;
};

TEST_F(FirstRunTest, TheSettingsOpenOnTheFirstLaunchAndFromTheFailedDictationsNotification)
{
    launch();
    ASSERT_TRUE(waitFor([&] { return delegate->settingsView() && delegate->settingsView()->isVisible(); }));
    delegate->settingsView()->close();

    RecordingController& controller = *delegate->recordingController();
    controller.startRecording(RecordingTrigger::userInitiated);
    ASSERT_TRUE(waitFor([&] { return !notificationServer.calls.isEmpty(); }));
    const NotificationServerStub::Call call = notificationServer.calls.last();
    EXPECT_EQ(call.summary, "Parlovox Error");
    EXPECT_EQ(call.body, "Verbindung fehlgeschlagen: OpenAI API key is missing. Please add it in Settings.");
    EXPECT_EQ(call.actions, QStringList({"open-settings", "Open Settings"}));
    EXPECT_TRUE(server.connections().isEmpty());
    EXPECT_FALSE(delegate->settingsView()->isVisible());

    notificationServer.invokeAction(call.returnedId, "open-settings");
    EXPECT_TRUE(waitFor([&] { return delegate->settingsView()->isVisible(); }));

    // The same user's next start opens nothing by itself.
    delegate.reset();
    std::unique_ptr<AppSettings> reloaded = temp.load();
    TrayShell again(*reloaded, *services, bus);
    again.start();
    ASSERT_TRUE(passBarrier());
    ASSERT_TRUE(passBarrier());
    EXPECT_EQ(again.settingsView(), nullptr);
}

TEST_F(AppShellTest, WithAKeyTheFirstLaunchOpensNoSettings)
{
    launch();
    ASSERT_TRUE(passBarrier());
    EXPECT_EQ(delegate->settingsView(), nullptr);
}

QString wakeWordItemTitle(TrayShell& delegate)
{
    TranscriptionMenu* menu = delegate.transcriptionMenu();
    emit menu->aboutToShow();
    return menu->actions().at(3)->text();
}

TEST_F(AppShellTest, VoiceSwitchAndMenuItemToggleTheWakeWordAndSaveIt)
{
    launch();
    WakeWordController& controller = delegate->wakeWordController();
    EXPECT_EQ(controller.state(), WakeWordController::State::disabled);

    // The recording window's switch posts the notification; the shell switches.
    delegate->notificationCenter().post(InProcessNotificationCenter::toggleWakeWordListening);
    ASSERT_TRUE(passBarrier());
    EXPECT_TRUE(settings->wakeWordEnabled());
    EXPECT_EQ(temp.stored("wakeWordEnabled").toBool(), true);
    EXPECT_EQ(controller.state(), WakeWordController::State::listening);
    EXPECT_EQ(wakeWordItemTitle(*delegate), QString::fromUtf8("👂 Listening Mode: Aus"));

    // The wake phrase flashes the overlay; the menu item switches off again.
    recognizers.newest->say("hey vorni");
    ASSERT_TRUE(passBarrier());
    EXPECT_EQ(controller.state(), WakeWordController::State::detected);
    ASSERT_NE(delegate->wakeWordOverlay()->panel(), nullptr);
    EXPECT_TRUE(delegate->wakeWordOverlay()->panel()->isVisible());

    delegate->transcriptionMenu()->actions().at(3)->trigger();
    EXPECT_FALSE(settings->wakeWordEnabled());
    EXPECT_EQ(temp.stored("wakeWordEnabled").toBool(), false);
    EXPECT_EQ(controller.state(), WakeWordController::State::disabled);
    EXPECT_FALSE(delegate->wakeWordOverlay()->panel()->isVisible());
    EXPECT_EQ(wakeWordItemTitle(*delegate), QString::fromUtf8("💤 Listening Mode: An (\"Hey Vorni\")"));
}

TEST_F(AppShellTest, AWakeWordThatCannotHearTellsTheUserOncePerSwitchingOn)
{
    wakeMicrophoneFails = true;
    launch();
    const auto wakeNotices = [&] {
        int count = 0;
        for (const auto& posted : notifications.posted)
            count += posted.title == "Wake Word Not Listening" ? 1 : 0;
        return count;
    };

    delegate->notificationCenter().post(InProcessNotificationCenter::toggleWakeWordListening);
    ASSERT_TRUE(passBarrier());

    EXPECT_EQ(delegate->wakeWordController().state(), WakeWordController::State::listening);
    ASSERT_EQ(wakeNotices(), 1);
    EXPECT_EQ(notifications.posted.last().body, "Audio Engine Start fehlgeschlagen: device busy");

    // Started again by the controller itself (away and back): not said twice.
    delegate->wakeWordController().engine().stop();
    delegate->wakeWordController().engine().start();
    ASSERT_TRUE(passBarrier());
    EXPECT_EQ(wakeNotices(), 1);

    // Switched off and on by the user: said again.
    delegate->notificationCenter().post(InProcessNotificationCenter::toggleWakeWordListening);
    ASSERT_TRUE(passBarrier());
    delegate->notificationCenter().post(InProcessNotificationCenter::toggleWakeWordListening);
    ASSERT_TRUE(passBarrier());
    EXPECT_EQ(wakeNotices(), 2);
}

TEST_F(AppShellTest, WakeWordEnabledAtLaunchIsSwitchedOnOnceInTheDictationLanguage)
{
    struct Case {
        const char* stored;
        const char* locale;
    };
    for (const Case& c : {Case{"de", "de-DE"}, Case{"de-CH", "de-DE"}, Case{"en", "en-US"}}) {
        SCOPED_TRACE(c.stored);
        TempSettings local;
        local.seed({{"wakeWordEnabled", true}, {"selectedLanguage", c.stored}, {"wakeWord", "hallo vorni"},
                    {"wakeWordIdleTimeoutMinutes", 2.0}});
        std::unique_ptr<AppSettings> localSettings = local.load();
        TrayShell app(*localSettings, *services, bus);
        LogCapture log;
        app.start();
        ASSERT_TRUE(passBarrier());
        EXPECT_EQ(log.matching("[WAKE-CTL] enable(").size(), 1);
        EXPECT_TRUE(log.contains(QStringLiteral("[WAKE-CTL] enable(wakeWord=\"hallo vorni\" idleTimeout=2.0min locale=%1)")
                                     .arg(c.locale)));
        EXPECT_EQ(app.wakeWordController().engine().localeIdentifier(), c.locale);
        EXPECT_EQ(app.wakeWordController().presence().idleTimeoutMinutes(), 2.0);
        EXPECT_TRUE(local.stored("wakeWordEnabled").toBool()) << "written again";
    }
}

} // namespace

namespace {

// The real program on a display whose platform has no tray: it says so once and
// the global hot keys still reach it.
TEST(AppWithoutTray, SaysSoAndKeepsTheHotkeys)
{
    QTemporaryDir home;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");  // no tray host on this platform
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("PULSE_SERVER", "unix:/nonexistent/parlovox-test");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(PARLOVOX_BINARY), {});
    ASSERT_TRUE(app.waitForStarted());

    QByteArray out;
    const auto seen = [&](const char* text) {
        return waitFor([&] {
            out += app.readAll();
            return out.contains(text);
        }, 10000);
    };
    EXPECT_TRUE(seen("No system tray found"));
    EXPECT_EQ(out.count("No system tray found"), 1);
    ASSERT_TRUE(seen("Global hotkeys registered"));

    pressHotkey(XK_b);
    EXPECT_TRUE(seen("START RECORDING REQUESTED (trigger: userInitiated")) << out.toStdString();

    app.terminate();
    app.waitForFinished(5000);
}

// Quit ends the event loop whatever is open: the floating windows only hide on
// close, which must not hold the quit up.
TEST_F(AppShellTest, QuitEndsTheApplicationWithEveryWindowOpen)
{
    launch();
    ASSERT_TRUE(waitFor([&] { return delegate->recordingWindow() && delegate->claudeWindow(); }));
    delegate->recordingWindow()->bringToFront();
    delegate->claudeWindow()->bringToFront();
    delegate->openSettings();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->recordingWindow()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->claudeWindow()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->settingsView()));

    emit delegate->transcriptionMenu()->quitRequested();
    // A quit that is held up ends here instead, with another code.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace

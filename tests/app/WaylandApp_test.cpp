// The real program on a Wayland desktop (scripts/wayland-session: headless sway
// with Xwayland, the real portal front end, the stand-in portal backend): the
// desktop's shortcut and parlovox-ctl each give one dictation whose text a
// Wayland program can paste (read back with wl-paste), and the workspaces say
// what they cannot reach. Run once with the portal backend and once without.
#include "platform/linux/portal/PortalTypes.h"
#include "tests/support/FakeRealtimeServer.h"
#include "tests/support/NotificationServerStub.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

// A helper program, bounded; this thread keeps serving the event loop meanwhile.
Outcome run(const QString& program, const QStringList& arguments, int timeoutMs = 30000)
{
    QProcess process;
    process.start(program, arguments);
    Outcome result;
    if (!process.waitForStarted(5000) || !waitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished(3000);
        result.err = program + QStringLiteral(" did not finish");
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// What a native Wayland program would paste.
QString pasted() { return run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}, 5000).out; }

bool hasPortal() { return !qEnvironmentVariableIsEmpty("PARLOVOX_PORTAL_STAND_IN_NAME"); }

QDBusMessage portalControl(const QString& method, const QVariantList& args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(qEnvironmentVariable("PARLOVOX_PORTAL_STAND_IN_NAME"),
                                                       QStringLiteral("/org/parlovox/Test/Portal"),
                                                       QStringLiteral("org.parlovox.Test.Portal"), method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

class WaylandApp : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) << "run me under scripts/wayland-session";
        if (!pulse.start())
            GTEST_SKIP() << "no private sound server: " << pulse.reason().toStdString();
        // Something else is on the clipboard before: the test must see the dictation replace it.
        run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf before | wl-copy")}, 5000);
        settings.seed({{"openAIBaseURL", realtime.baseUrl()}, {"selectedLanguage", "de"}, {"autoPasteEnabled", autoPaste}});

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QFileInfo(settings.path()).dir().absolutePath().section('/', 0, -2));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("OPENAI_API_KEY", "sk-parlovox-wayland-test");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(PARLOVOX_BINARY), {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(logged("Wayland session: the windows run through XWayland")) << output.toStdString();
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(5000))
                app.kill();
            app.waitForFinished(3000);
        }
    }

    std::string appLog()
    {
        output += QString::fromUtf8(app.readAll());
        return output.toStdString();
    }

    bool logged(const char* text, int timeoutMs = 20000)
    {
        return waitFor([&] {
            output += QString::fromUtf8(app.readAll());
            return output.contains(QString::fromUtf8(text));
        }, timeoutMs);
    }

    // One recording of the sine microphone, started and stopped by the two calls.
    void dictate(const std::function<void()>& toggle, const QString& transcript)
    {
        realtime.script.transcript = transcript;
        const qsizetype before = realtime.connections().size();
        toggle();
        ASSERT_TRUE(waitFor([&] { return realtime.connections().size() == before + 1; }, 15000)) << appLog();
        // Half a second of audio: more than the shortest recording that is sent.
        ASSERT_TRUE(waitFor([&] { return realtime.lastConnection().audioBytes > 24000; }, 15000)) << appLog();
        toggle();
        ASSERT_TRUE(waitFor([&] { return pasted() == transcript; }, 15000))
            << "wl-paste gives: " << pasted().toStdString() << "\n" << appLog();
    }

    bool autoPaste = false;  // "Paste into the active window"
    NotificationServerStub notifications;
    PrivatePulseServer pulse;
    FakeRealtimeServer realtime;
    TempSettings settings;
    QTemporaryDir home;
    QProcess app;
    QString output;
};

TEST_F(WaylandApp, TheDesktopsShortcutGivesOneDictationThatWaylandProgramsCanPaste)
{
    if (!hasPortal()) {
        // Without the portal it says why, once, and asks for a key of the desktop's own.
        ASSERT_TRUE(logged("Global hotkeys Super+Shift+B and Super+Shift+X unavailable: the desktop portal offers no "
                           "global shortcuts")) << output.toStdString();
        ASSERT_TRUE(waitFor([&] { return !notifications.calls.isEmpty(); })) << output.toStdString();
        EXPECT_EQ(notifications.calls.first().summary, "No Recording Shortcut");
        EXPECT_TRUE(notifications.calls.first().body.contains("parlovox-ctl dictation toggle"))
            << notifications.calls.first().body.toStdString();
        // Once: the ctl's dictation below must not bring a second one.
        waitFor([] { return false; }, 500);
        EXPECT_EQ(notifications.calls.size(), 1);
        return;
    }
    ASSERT_TRUE(logged("⌨️ Global hotkeys registered: Super+Shift+B and Super+Shift+X")) << output.toStdString();
    dictate([] { ASSERT_EQ(portalControl("Activate", {"toggle-recording"}).arguments().value(0).toInt(), 1); },
            QStringLiteral("Hallo vom Kürzel \"auf\" Wayland"));
    EXPECT_EQ(realtime.connections().size(), 1);
}

TEST_F(WaylandApp, ParlovoxCtlToggleTwiceGivesOneDictation)
{
    ASSERT_TRUE(waitFor([] { return run(QStringLiteral(PARLOVOX_CTL), {"dictation", "status"}).code == 0; }, 15000));
    dictate([] { EXPECT_EQ(run(QStringLiteral(PARLOVOX_CTL), {"dictation", "toggle"}).code, 0); },
            QStringLiteral("Zweiter Text"));
    EXPECT_EQ(realtime.connections().size(), 1);
    EXPECT_TRUE(waitFor([] { return run(QStringLiteral(PARLOVOX_CTL), {"dictation", "status"}).out == "idle\n"; }));
}

TEST_F(WaylandApp, TheWorkspacesSayWhatTheyCannotReach)
{
    ASSERT_TRUE(waitFor([] { return run(QStringLiteral(PARLOVOX_CTL), {"dictation", "status"}).code == 0; }, 15000));
    // No XWayland window is open: there is nothing to save, and it says why.
    const Outcome save = run(QStringLiteral(PARLOVOX_CTL), {"workspace", "quick-save"});
    EXPECT_EQ(save.code, 1) << save.out.toStdString();
    EXPECT_TRUE(save.err.contains("On Wayland only XWayland windows can be saved and restored")) << save.err.toStdString();
    EXPECT_TRUE(output.contains("⚠️ On Wayland only XWayland windows") || logged("⚠️ On Wayland only XWayland windows"));
}

class WaylandAppPasting : public WaylandApp {
protected:
    WaylandAppPasting() { autoPaste = true; }

    // The first line (the subtitle) of the notification that announced text.
    QString noteFor(const QString& text) const
    {
        for (const NotificationServerStub::Call& call : notifications.calls) {
            if (call.summary == "Transcription Ready" && call.body.endsWith("\n" + text))
                return call.body.section('\n', 0, 0);
        }
        return {};
    }
};

// The focused window is a Wayland program's, which no program can name: Ctrl+V
// goes to it through the portal's keyboard. Without the portal the text stays on
// the clipboard and the first notification says why, the next ones do not.
TEST_F(WaylandAppPasting, TheTextIsPastedThroughThePortalsKeyboardOrLeftOnTheClipboard)
{
    ASSERT_TRUE(waitFor([] { return run(QStringLiteral(PARLOVOX_CTL), {"dictation", "status"}).code == 0; }, 15000));
    const auto toggle = [] { EXPECT_EQ(run(QStringLiteral(PARLOVOX_CTL), {"dictation", "toggle"}).code, 0); };
    dictate(toggle, QStringLiteral("Eingefügt"));
    ASSERT_TRUE(waitFor([&] { return !noteFor("Eingefügt").isEmpty(); })) << appLog();
    if (hasPortal()) {
        registerPortalTypes();
        QList<std::pair<int, uint>> keys;
        for (const KeysymEvent& event : qdbus_cast<KeysymEvents>(portalControl("Keysyms").arguments().value(0)))
            keys.append({event.keysym, event.state});
        EXPECT_EQ(keys, (QList<std::pair<int, uint>>{{0xffe3, 1}, {'v', 1}, {'v', 0}, {0xffe3, 0}}));
        EXPECT_EQ(noteFor("Eingefügt"), "Pasted into the active window");
        return;
    }
    EXPECT_TRUE(noteFor("Eingefügt").startsWith("Not pasted (")) << noteFor("Eingefügt").toStdString();
    waitFor([&] { return run(QStringLiteral(PARLOVOX_CTL), {"dictation", "status"}).out == "idle\n"; });
    dictate(toggle, QStringLiteral("Zweimal"));
    ASSERT_TRUE(waitFor([&] { return !noteFor("Zweimal").isEmpty(); })) << appLog();
    EXPECT_EQ(noteFor("Zweimal"), "Text copied to clipboard - Press Ctrl+V to paste");
}

} // namespace

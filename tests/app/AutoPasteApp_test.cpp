// The real program on the test desktop with "Paste into the active window" on:
// the user is in an xterm, starts and stops a dictation with parlovox-ctl (a
// key bound in the desktop's settings), and the text arrives in the xterm
// (its shell is replaced by a program that writes what it reads to a file).
#include "tests/support/FakeRealtimeServer.h"
#include "tests/support/NotificationServerStub.h"
#include "tests/support/PasteWindows.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"
#include "tests/support/X11TestDesktop.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

int ctl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(PARLOVOX_CTL), arguments);
    if (!process.waitForStarted(5000) || !waitFor([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
        process.kill();
        process.waitForFinished(3000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class AutoPasteApp : public testing::Test {
protected:
    void SetUp() override
    {
        if (*desktop.missing())
            GTEST_SKIP() << desktop.missing();
        if (!pulse.start())
            GTEST_SKIP() << "no private sound server: " << pulse.reason().toStdString();
        settings.seed({{"openAIBaseURL", realtime.baseUrl()}, {"selectedLanguage", "de"}, {"autoPasteEnabled", true}});

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QFileInfo(settings.path()).dir().absolutePath().section('/', 0, -2));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("OPENAI_API_KEY", "sk-parlovox-paste-test");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(PARLOVOX_BINARY), {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(waitFor([] { return ctl({"dictation", "status"}) == 0; }, 15000)) << log();
    }

    void TearDown() override
    {
        for (QProcess* process : {&app, &xterm}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(3000);
        }
    }

    std::string log()
    {
        output += QString::fromUtf8(app.readAll());
        return output.toStdString();
    }
    QString typed() const { return PasteWindows::fileText(dir.filePath("typed")); }

    X11TestDesktop desktop;
    NotificationServerStub notifications;
    PrivatePulseServer pulse;
    FakeRealtimeServer realtime;
    TempSettings settings;
    QTemporaryDir dir;
    QProcess app;
    QProcess xterm;
    QString output;
};

TEST_F(AutoPasteApp, ADictationLandsInTheXtermThatHadTheFocus)
{
    xterm.start(QStringLiteral("xterm"), PasteWindows::readingXterm(dir.filePath("typed")));
    ASSERT_TRUE(xterm.waitForStarted(5000));
    const auto window = PasteWindows::windowOf(desktop.windows(), xterm.processId());
    ASSERT_TRUE(window);
    ASSERT_TRUE(PasteWindows::focus(desktop.windows(), window->id));

    realtime.script.transcript = QString::fromUtf8("git log --oneline | head -3 # Grüße");
    ASSERT_EQ(ctl({"dictation", "toggle"}), 0) << log();
    ASSERT_TRUE(waitFor([&] { return !realtime.connections().isEmpty(); }, 15000)) << log();
    // Half a second of audio: more than the shortest recording that is sent.
    ASSERT_TRUE(waitFor([&] { return realtime.lastConnection().audioBytes > 24000; }, 15000)) << log();
    ASSERT_EQ(ctl({"dictation", "toggle"}), 0) << log();
    ASSERT_TRUE(waitFor([&] { return typed() == realtime.script.transcript; }, 15000))
        << "the xterm got: " << typed().toStdString() << "\n" << log();
    EXPECT_TRUE(waitFor([&] {
        return std::any_of(notifications.calls.cbegin(), notifications.calls.cend(), [](const NotificationServerStub::Call& call) {
            return call.summary == "Transcription Ready" && call.body.startsWith("Pasted into the active window");
        });
    })) << log();
}

} // namespace

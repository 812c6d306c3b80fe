// `parlovox --transcribe` on a Wayland desktop (inside scripts/wayland-session):
// the text it prints is what native Wayland programs paste after it has exited.
#include "tests/support/FakeChatServer.h"
#include "tests/support/FakeRealtimeServer.h"
#include "tests/support/SpeechSamples.h"
#include "tests/support/WavWriter.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString wlPaste()
{
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    if (!paste.waitForFinished(5000)) {
        paste.kill();
        paste.waitForFinished(1000);
        return QStringLiteral("<wl-paste did not answer>");
    }
    return QString::fromUtf8(paste.readAllStandardOutput());
}

TEST(WaylandTranscribe, TheTextReachesNativeWaylandProgramsAfterTheCommandEnds)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "needs a Wayland session (scripts/wayland-session)";
    FakeRealtimeServer realtime;
    FakeChatServer chat;
    chat.setUpgradeHandler([&](QTcpSocket* socket) { realtime.adoptConnection(socket); });
    realtime.script.transcript = QStringLiteral("Grüezi \"Wayland\" 👋");
    QTemporaryDir dir;
    const QString wavPath = dir.filePath("speech.wav");
    const std::optional<WavFile> speech = SpeechSamples::load(SpeechSamples::goForward());
    ASSERT_TRUE(speech);
    ASSERT_TRUE(WavWriter::write(wavPath, speech->format, speech->samples));
    {
        QSettings file(dir.filePath("config/Parlovox/Parlovox.conf"), QSettings::IniFormat);
        file.setValue("openAIBaseURL", chat.baseUrl());
        file.setValue("selectedLanguage", "en");
    }

    QProcess parlovox;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    // No keyring: the key comes from the environment only.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/parlovox-test-bus");
    env.insert("OPENAI_API_KEY", "sk-e2e-key");
    parlovox.setProcessEnvironment(env);
    parlovox.start(PARLOVOX_EXECUTABLE, {"--transcribe", wavPath, "--fast"});
    // The fake servers answer from this thread's event loop.
    if (!FakeRealtimeServer::waitFor([&] { return parlovox.state() == QProcess::NotRunning; }, 60000)) {
        parlovox.kill();
        parlovox.waitForFinished();
    }
    const QString err = QString::fromUtf8(parlovox.readAllStandardError());
    ASSERT_EQ(parlovox.exitCode(), 0) << err.toStdString();
    const std::string transcript = realtime.script.transcript.toStdString();
    EXPECT_EQ(parlovox.readAllStandardOutput().toStdString(), transcript + "\n");
    EXPECT_EQ(wlPaste().toStdString(), transcript) << err.toStdString();
}

} // namespace

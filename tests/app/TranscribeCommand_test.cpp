#include "tests/support/FakeChatServer.h"
#include "tests/support/FakeRealtimeServer.h"
#include "tests/support/SpeechSamples.h"
#include "tests/support/WavWriter.h"

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One run of `parlovox --transcribe` with a private configuration folder.
class TranscribeCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chat.setUpgradeHandler([this](QTcpSocket* socket) { realtime.adoptConnection(socket); });
        wavPath = dir.filePath("speech.wav");
        const std::optional<WavFile> speech = SpeechSamples::load(SpeechSamples::goForward());
        ASSERT_TRUE(speech);
        seconds = double(speech->samples.size()) / speech->format.sampleRate;
        ASSERT_TRUE(WavWriter::write(wavPath, speech->format, speech->samples));
        settings({{"openAIBaseURL", chat.baseUrl()}});
    }

    void settings(const QVariantMap& values)
    {
        QSettings file(dir.filePath("config/Parlovox/Parlovox.conf"), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            file.setValue(it.key(), it.value());
    }

    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    Run run(const QStringList& arguments, const QString& apiKey = QStringLiteral("sk-e2e-key"))
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        // No keyring: the key comes from the environment only.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/parlovox-test-bus");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (apiKey.isEmpty())
            env.remove("OPENAI_API_KEY");
        else
            env.insert("OPENAI_API_KEY", apiKey);
        process.setProcessEnvironment(env);
        process.start(PARLOVOX_EXECUTABLE, arguments);
        Run result;
        // The fake servers answer from this thread's event loop.
        if (!FakeRealtimeServer::waitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QTemporaryDir dir;
    QString wavPath;  // the human recording "go forward ten meters"
    double seconds = 0;
    FakeRealtimeServer realtime;
    FakeChatServer chat;
};

TEST_F(TranscribeCommandTest, PrintsTheConvertedTextAlone)
{
    // The default language is Swiss German with the dialect kept: the text is converted.
    realtime.script.transcript = QStringLiteral("Guten Morgen zusammen");
    chat.enqueue({200, FakeChatServer::chatBody(QString::fromUtf8("Guete Morge mitenand")), 0, false});
    const Run result = run({"--transcribe", wavPath, "--fast"});

    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QString::fromUtf8("Guete Morge mitenand\n"));
    EXPECT_TRUE(result.err.contains(QString::fromUtf8("📝 Raw transcription: \"Guten Morgen zusammen\"")))
        << result.err.toStdString();
    ASSERT_EQ(realtime.connections().size(), 1);
    EXPECT_EQ(realtime.lastConnection().headers.value("authorization"), "Bearer sk-e2e-key");
    // The file at 16 kHz becomes as many seconds at 24 kHz, all of it before the commit.
    EXPECT_NEAR(double(realtime.lastConnection().audioBytes), seconds * 48000.0, 2048.0);
    EXPECT_EQ(realtime.messages("input_audio_buffer.commit").size(), 1);
    ASSERT_EQ(chat.requests().size(), 1);
    EXPECT_TRUE(chat.requests()[0].body.contains("Guten Morgen zusammen"));
    EXPECT_EQ(result.err.indexOf("sk-e2e-key"), -1) << "the key is never printed";
}

TEST_F(TranscribeCommandTest, SettingsApplyAsInTheApplication)
{
    settings({{"selectedLanguage", "en"}, {"autoImproveEnabled", true}, {"autoImproveType", "Grammatik"}});
    realtime.script.transcript = QStringLiteral("this are fine");
    chat.enqueue({200, FakeChatServer::chatBody("This is fine."), 0, false});
    // Paced like a microphone this time (the file lasts under three seconds).
    const Run result = run({"--transcribe", wavPath});

    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "This is fine.\n");
    const QJsonObject session = realtime.messages("session.update").first().value("session").toObject();
    EXPECT_EQ(session.value("audio").toObject().value("input").toObject().value("transcription").toObject().value(
                  "language"),
              QJsonValue("en"));
    ASSERT_EQ(chat.requests().size(), 1);
    EXPECT_TRUE(chat.requests()[0].body.contains("Grammatik-Korrektur"));
}

TEST_F(TranscribeCommandTest, FailuresExitWithTheirOwnCodes)
{
    const Run noKey = run({"--transcribe", wavPath, "--fast"}, QString());
    EXPECT_EQ(noKey.exitCode, 3);
    EXPECT_TRUE(noKey.err.contains("OpenAI API key is missing. Please add it in Settings.")) << noKey.err.toStdString();
    EXPECT_TRUE(noKey.out.isEmpty());
    EXPECT_TRUE(realtime.connections().isEmpty());

    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    settings({{"openAIBaseURL", QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort())}});
    closed.close();
    const Run refused = run({"--transcribe", wavPath, "--fast"});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_TRUE(refused.err.contains("Verbindung fehlgeschlagen: ")) << refused.err.toStdString();
    EXPECT_TRUE(refused.out.isEmpty());

    const Run missingFile = run({"--transcribe", dir.filePath("missing.wav"), "--fast"});
    EXPECT_EQ(missingFile.exitCode, 2);
    const Run noFile = run({"--transcribe"});
    EXPECT_EQ(noFile.exitCode, 2);
}

TEST_F(TranscribeCommandTest, AFileWithoutSpeechIsNotSent)
{
    const QString silent = dir.filePath("silence.wav");
    const AudioFormat format{16000, 1};
    ASSERT_TRUE(WavWriter::write(silent, format, std::vector<float>(2 * 16000, 0.0f)));
    const Run result = run({"--transcribe", silent, "--fast"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains("Keine Sprache erkannt")) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_EQ(chat.connectionsAccepted(), 0);
    EXPECT_TRUE(realtime.connections().isEmpty());
}

TEST_F(TranscribeCommandTest, ServiceErrorAfterTheCommitFailsTheRun)
{
    settings({{"selectedLanguage", "de"}});
    realtime.script.commitError = QJsonObject{{"type", "server_error"}, {"message", "boom"}};
    const Run result = run({"--transcribe", wavPath, "--fast"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains("Transkription fehlgeschlagen: OpenAI API error (Status: -2)"))
        << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
}

} // namespace

// Spoken input end to end: the engine over the recognizers the application
// uses — PocketSphinx with a model installed for the locale, the Realtime
// service (a local stand-in) without one.
#include "dictation/RealtimeSpeechRecognizer.h"
#include "platform/linux/sphinx/SphinxModel.h"
#include "platform/linux/sphinx/SpokenInputRecognizerFactory.h"
#include "claude/SpeechRecognitionEngine.h"
#include "tests/support/BorrowedAudioInput.h"
#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeRealtimeServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"
#include "tests/support/SpeechSamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Each test gets its own temporary folder, settings and local Realtime server, and time only moves
// when the test advances the clock. Members are destroyed in reverse order, so the engine and
// factory go before the clock, settings and microphone that their lambdas reference.
class SpokenInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the sample recording every test is reported as skipped rather than failed.
        if (!QFile::exists(SpeechSamples::goForward()))
            GTEST_SKIP() << "pocketsphinx-testdata is not installed";
        speech = SpeechSamples::load(SpeechSamples::goForward());
        ASSERT_TRUE(speech);
        microphone.format = speech->format;
        // The server's base URL is seeded before the settings are loaded, so a network recognizer
        // built from them connects to the local server.
        temp.seed({{"openAIBaseURL", server.baseUrl()}});
        settings = temp.load();
    }

    void makeEngine()
    {
        SphinxRecognizerFactory::Paths paths = SphinxRecognizerFactory::defaultPaths();
        // Only the models folder and the user dictionary move into the temporary folder, so a
        // locale has no model there unless a test installs one.
        paths.modelsDir = dir.filePath("models");
        paths.userDictionary = dir.filePath("pronunciations.dict");
        // The factory is handed a way to build the network recognizer for a locale; its key
        // callback always gives the key the service test expects as the bearer token.
        factory = std::make_unique<SpokenInputRecognizerFactory>(paths, [this](const QString& locale) {
            return std::make_unique<RealtimeSpeechRecognizer>(locale, *settings, [] { return QStringLiteral("sk-test"); },
                                                              clock);
        });
        // Every audio input the engine asks for borrows the one fixture microphone, so speak()
        // reaches whichever input is open.
        engine = std::make_unique<SpeechRecognitionEngine>(
            *factory, [this] { return std::make_unique<BorrowedAudioInput>(microphone); }, clock);
        engine->setOnResult([this](const QString& text) { results.append(text); });
    }

    // A de-DE model that is really the US-English one.
    void installGermanModel()
    {
        const QString english = SphinxModel::defaultUSEnglishDir();
        // mkpath creates both models and de-DE in one step, and the links below need that folder
        // to exist.
        QDir().mkpath(dir.filePath("models/de-DE"));
        // Linking the English files keeps the English recording recognisable under a German
        // locale, which is why the first test expects an English sentence.
        ASSERT_TRUE(QFile::link(english + "/en-us", dir.filePath("models/de-DE/acoustic-model")));
        ASSERT_TRUE(QFile::link(english + "/cmudict-en-us.dict", dir.filePath("models/de-DE/dictionary.dict")));
        ASSERT_TRUE(QFile::link(english + "/en-us.lm.bin", dir.filePath("models/de-DE/language-model.lm.bin")));
    }

    // The recording in tap-sized buffers, letting the queued reports arrive.
    void speak()
    {
        const qsizetype frames = speech->frameCount();
        for (qsizetype first = 0; first < frames; first += SpeechRecognitionEngine::kTapFrames) {
            // Example with a tap size of 4096 and 10000 frames: buffers of 4096, 4096 and 1808
            // frames go out, the last one shortened by the min.
            const qsizetype count = std::min<qsizetype>(SpeechRecognitionEngine::kTapFrames, frames - first);
            microphone.deliverSamples(std::vector<float>(speech->samples.begin() + first,
                                                         speech->samples.begin() + first + count),
                                      int(count));
            // Handling events after each buffer lets the reports it queued run before the next
            // buffer; the round after the loop drains those of the last buffer.
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }

    LogCapture log;
    QTemporaryDir dir;
    FakeRealtimeServer server;
    TempSettings temp;
    std::unique_ptr<AppSettings> settings;
    FakeClock clock;
    FakeAudioInput microphone;
    std::optional<WavFile> speech;
    std::unique_ptr<SpokenInputRecognizerFactory> factory;
    std::unique_ptr<SpeechRecognitionEngine> engine;
    QStringList results;
};

} // namespace

TEST_F(SpokenInputTest, InstalledModelRecognisesOnDeviceAndFinishesAfterTwoSecondsOfSilence)
{
    installGermanModel();
    makeEngine();
    ASSERT_TRUE(engine->isAvailable());
    engine->startListening();
    ASSERT_TRUE(engine->isListening());

    speak();
    // Partial text is already there, yet no result is delivered until the silence period passes on
    // the test clock.
    EXPECT_FALSE(engine->recognizedText().isEmpty());
    EXPECT_TRUE(results.isEmpty());
    clock.advance(2s);

    EXPECT_EQ(results, QStringList{"go forward ten meters"});
    EXPECT_FALSE(engine->isListening());
    EXPECT_TRUE(server.connections().isEmpty()) << "nothing may leave the machine";
    EXPECT_FALSE(log.contains("Realtime transcription service"));
}

TEST_F(SpokenInputTest, WithoutModelTheServiceTranscribes)
{
    server.script.transcript = "Zeig mir die offenen Tests";
    makeEngine();
    // Building the engine alone logs the missing de-DE model exactly once.
    EXPECT_EQ(log.matching("[SPEECH] No on-device speech model for de-DE").size(), 1);
    ASSERT_TRUE(engine->isAvailable());
    engine->startListening();
    ASSERT_TRUE(engine->isListening());

    speak();
    // finish() ends the utterance instead of waiting for silence; the transcript then comes back
    // through the server asynchronously, hence the wait.
    engine->finish();
    ASSERT_TRUE(waitFor([&] { return !results.isEmpty(); }));

    EXPECT_EQ(results, QStringList{"Zeig mir die offenen Tests"});
    ASSERT_EQ(server.connections().size(), 1);
    const auto& connection = server.lastConnection();
    EXPECT_EQ(connection.headers.value("authorization"), "Bearer sk-test");
    // Every sample of the recording went out, as 24 kHz 16-bit mono.
    EXPECT_NEAR(double(connection.audioBytes), speech->frameCount() * 1.5 * 2, 4800);
    ASSERT_FALSE(server.messages("session.update").isEmpty());
    const QJsonObject session = server.messages("session.update").first().value("session").toObject();
    // The language sent is de, the locale without its region.
    EXPECT_EQ(session["audio"].toObject()["input"].toObject()["transcription"].toObject()["language"].toString(), "de");
    EXPECT_EQ(server.messages("input_audio_buffer.commit").size(), 1);
}

TEST_F(SpokenInputTest, ServiceErrorReachesTheEngine)
{
    // The server answers the commit with an error instead of a transcript, so the failure comes
    // only after the audio went out.
    server.script.commitError = QJsonObject{{"type", "server_error"}, {"message", "overloaded"}};
    makeEngine();
    engine->startListening();
    speak();
    engine->finish();
    // Listening ends on the error alone, with no result delivered and a message kept by the
    // engine.
    ASSERT_TRUE(waitFor([&] { return !engine->isListening(); }));
    EXPECT_TRUE(results.isEmpty());
    EXPECT_FALSE(engine->errorMessage().isEmpty());
    EXPECT_TRUE(log.contains("[SPEECH] Error: code=20"));
}

#include "claude/SpeechRecognitionEngine.h"
#include "tests/support/BorrowedAudioInput.h"
#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TableTests.h"
#include "tests/support/FakeSpeechRecognizer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class SpeechEngineTest : public ::testing::Test {
protected:
    explicit SpeechEngineTest(bool onDevice = true)
    {
        recognizers.onDevice = onDevice;
        makeEngine();
    }

    void makeEngine()
    {
        engine = std::make_unique<SpeechRecognitionEngine>(
            recognizers,
            [this]() -> std::unique_ptr<AudioInput> {
                microphones.push_back(std::make_unique<FakeAudioInput>());
                microphones.back()->failStart = failAudio;
                return std::make_unique<BorrowedAudioInput>(*microphones.back());
            },
            clock);
        engine->setOnResult([this](const QString& text) { results.append(text); });
    }

    FakeSpeechRecognizer& recognizer() { return *recognizers.newest; }
    FakeAudioInput& microphone() { return *microphones.back(); }

    LogCapture log;
    FakeSpeechRecognizerFactory recognizers;
    FakeClock clock;
    bool failAudio = false;
    std::vector<std::unique_ptr<FakeAudioInput>> microphones;  // one per run
    std::unique_ptr<SpeechRecognitionEngine> engine;
    QStringList results;
};

class ServiceSpeechEngineTest : public SpeechEngineTest {
protected:
    ServiceSpeechEngineTest()
        : SpeechEngineTest(false)
    {
    }
};

} // namespace

TEST_F(SpeechEngineTest, RunStreamsItsOwnMicrophoneIntoItsOwnRequest)
{
    EXPECT_TRUE(engine->isAvailable());
    EXPECT_EQ(recognizers.createdFor, QStringList{"de-DE"});
    engine->startListening();
    ASSERT_TRUE(engine->isListening());
    ASSERT_EQ(microphones.size(), 1u);
    EXPECT_EQ(microphone().lastFramesPerBuffer, 1024);
    microphone().deliver(0.1f, 1024);
    microphone().deliver(0.1f, 1024);
    EXPECT_EQ(recognizer().requests.back()->appended, 2);
    EXPECT_TRUE(recognizer().requests.back()->options.requiresOnDeviceRecognition);
    EXPECT_TRUE(log.contains("[SPEECH] Listening started successfully (waiting for speech...)"));

    engine->stopListening();
    EXPECT_FALSE(engine->isListening());
    EXPECT_FALSE(microphone().isRunning());
    EXPECT_TRUE(recognizer().requests.back()->ended);
    EXPECT_EQ(recognizer().liveTaskCount(), 0);
    EXPECT_TRUE(results.isEmpty());

    clock.advance(300ms);
    engine->startListening();
    EXPECT_EQ(microphones.size(), 2u);
    EXPECT_EQ(recognizer().requests.size(), 2u);
}

TEST_F(SpeechEngineTest, SecondPressFinishesAndThirdWithinCooldownIsBlocked)
{
    engine->startListening();
    recognizer().say("hallo claude");
    engine->finish();  // the second press
    EXPECT_EQ(results, QStringList{"hallo claude"});
    EXPECT_FALSE(engine->isListening());

    clock.advance(299ms);
    engine->startListening();  // the third press
    EXPECT_FALSE(engine->isListening());
    EXPECT_TRUE(log.contains("[SPEECH] startListening blocked: isListening=false isStopping=true"));

    clock.advance(1ms);
    EXPECT_TRUE(log.contains("[SPEECH] Ready for next recognition"));
    engine->startListening();
    EXPECT_TRUE(engine->isListening());
    EXPECT_EQ(engine->recognizedText(), "");
}

TEST_F(SpeechEngineTest, SilenceTimerRestartsWithEachPartial)
{
    engine->startListening();
    clock.advance(5s);  // no partial yet: no timer
    EXPECT_TRUE(engine->isListening());
    recognizer().say("geh");
    clock.advance(1500ms);
    recognizer().say("geh weiter");
    clock.advance(1999ms);
    EXPECT_TRUE(engine->isListening());
    clock.advance(1ms);
    EXPECT_FALSE(engine->isListening());
    EXPECT_EQ(results, QStringList{"geh weiter"});
}

TEST_F(SpeechEngineTest, FinalResultDeliversOnceWithoutWaiting)
{
    engine->startListening();
    recognizer().say("zeig mir die Tests");
    recognizer().say("zeig mir die Tests bitte", true);
    EXPECT_FALSE(engine->isListening());
    EXPECT_EQ(results, QStringList{"zeig mir die Tests bitte"});
    EXPECT_TRUE(log.contains("[SPEECH] Final result: zeig mir die Tests bitte"));
    clock.advance(5s);
    recognizer().say("late", true);
    EXPECT_EQ(results.size(), 1);
}

TEST_F(SpeechEngineTest, TextIsTrimmedAndTheLogCutAt80)
{
    const QString body = QString("x").repeated(70) + " " + QString("y").repeated(30);
    engine->startListening();
    recognizer().say("  \n" + body + " \n");
    engine->finish();
    EXPECT_EQ(results, QStringList{body});
    EXPECT_TRUE(log.contains("[SPEECH] Finishing recognition with text: '" + body.left(80) + "'"));
    EXPECT_FALSE(log.contains(body.left(81)));
}

TEST_F(SpeechEngineTest, FinishWithoutSpeechDeliversNothing)
{
    engine->startListening();
    recognizer().say("   ");
    engine->finish();
    EXPECT_FALSE(engine->isListening());
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(SpeechEngineTest, OtherErrorStopsWithoutDelivering)
{
    engine->startListening();
    recognizer().say("halb fertig");
    recognizer().fail(SpeechRecognitionErrorCode::decoderFailed, "the decoder rejected the audio");
    EXPECT_FALSE(engine->isListening());
    EXPECT_EQ(engine->errorMessage(), "the decoder rejected the audio");
    EXPECT_TRUE(log.contains("[SPEECH] Error: code=11 domain=parlovox.speech desc=the decoder rejected the audio"));
    clock.advance(3s);
    EXPECT_TRUE(results.isEmpty());

    // A successful start clears the message.
    engine->startListening();
    EXPECT_TRUE(engine->errorMessage().isNull());
}

TEST_F(SpeechEngineTest, RoutineErrorCodesAreLoggedAndIgnored)
{
    for (int code : {SpeechRecognitionErrorCode::cancelled, SpeechRecognitionErrorCode::noSpeechDetected}) {
        engine->startListening();
        recognizer().say("weiter");
        recognizer().fail(code, "routine");
        EXPECT_TRUE(engine->isListening()) << code;
        EXPECT_TRUE(engine->errorMessage().isNull()) << code;
        EXPECT_TRUE(log.contains(QString("[SPEECH] Ignored error code %1").arg(code))) << code;
        engine->finish();
        clock.advance(300ms);
    }
    EXPECT_EQ(results, QStringList({"weiter", "weiter"}));
}

TEST_F(SpeechEngineTest, StartFailures)
{
    failAudio = true;
    engine->startListening();
    EXPECT_FALSE(engine->isListening());
    EXPECT_EQ(engine->errorMessage(), "Audio Engine Start fehlgeschlagen: device busy");
    EXPECT_TRUE(log.contains("[SPEECH] Audio engine start failed: device busy"));
    EXPECT_EQ(recognizer().tasks.size(), 0u);

    // Nothing of the failed run lingers: the next start works.
    failAudio = false;
    engine->startListening();
    EXPECT_TRUE(engine->isListening());

    recognizers.missingLocales.insert("de-DE");
    makeEngine();
    EXPECT_FALSE(engine->isAvailable());
    engine->startListening();
    EXPECT_EQ(engine->errorMessage(), "Spracherkennung nicht verfügbar");
    EXPECT_TRUE(log.contains("[SPEECH] Speech recognizer not available"));
}

TEST_F(ServiceSpeechEngineTest, FinishEndsTheAudioAndDeliversTheServiceText)
{
    engine->startListening();
    microphone().deliver(0.2f, 1024);
    engine->finish();
    // Still listening while the service transcribes; the microphone is off.
    EXPECT_TRUE(engine->isListening());
    EXPECT_FALSE(microphone().isRunning());
    EXPECT_TRUE(recognizer().requests.back()->ended);
    recognizer().say("Hallo Welt", true);
    EXPECT_EQ(results, QStringList{"Hallo Welt"});
    EXPECT_FALSE(engine->isListening());
}

TEST_F(ServiceSpeechEngineTest, ServiceThatNeverAnswersEndsTheRunWithAMessage)
{
    engine->startListening();
    engine->finish();
    clock.advance(SpeechRecognitionEngine::kServiceFinishWait - 1ms);
    EXPECT_TRUE(engine->isListening());
    clock.advance(1ms);
    EXPECT_FALSE(engine->isListening());
    EXPECT_EQ(engine->errorMessage(), "Keine Antwort vom Transkriptionsdienst");
    EXPECT_TRUE(results.isEmpty());
}

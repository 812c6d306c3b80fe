#include "wakeword/WakeWordEngine.h"
#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TableTests.h"
#include "tests/support/FakeSpeechRecognizer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class WakeWordEngineTest : public ::testing::Test {
protected:
    WakeWordEngineTest()
    {
        auto input = std::make_unique<FakeAudioInput>();
        microphone = input.get();
        engine = std::make_unique<WakeWordEngine>(recognizers, std::move(input), clock,
                                                  QLocale(QLocale::German, QLocale::Germany));
        engine->setOnWakeWordDetected([this] { ++detections; });
    }

    FakeSpeechRecognizer& recognizer() { return *recognizers.newest; }
    FakeRecognitionRequest& request() { return *recognizer().requests.back(); }
    void deliverBuffers(int count)
    {
        for (int i = 0; i < count; ++i)
            microphone->deliver(0.0f, WakeWordEngine::kTapFrames);
    }

    FakeSpeechRecognizerFactory recognizers;
    FakeClock clock;
    FakeAudioInput* microphone = nullptr;
    std::unique_ptr<WakeWordEngine> engine;
    int detections = 0;
};

struct StartFailure {
    std::string name;
    std::function<void(FakeSpeechRecognizerFactory&)> arrange;
    QString errorMessage;
    QStringList logLines;
};

class WakeWordEngineStartFailureTest : public ::testing::TestWithParam<StartFailure> {};

} // namespace

TEST_P(WakeWordEngineStartFailureTest, EndsWithoutListening)
{
    const StartFailure& c = GetParam();
    FakeSpeechRecognizerFactory recognizers;
    c.arrange(recognizers);
    FakeClock clock;
    auto input = std::make_unique<FakeAudioInput>();
    FakeAudioInput* microphone = input.get();
    WakeWordEngine engine(recognizers, std::move(input), clock);
    LogCapture log;

    engine.start();

    EXPECT_FALSE(engine.isListening());
    EXPECT_EQ(engine.errorMessage(), c.errorMessage);
    EXPECT_EQ(log.lines(), c.logLines);
    EXPECT_EQ(microphone->startCount, 0);
    EXPECT_EQ(clock.activeTimers(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WakeWordEngineStartFailureTest,
    ::testing::Values(
        StartFailure{"no_recognizer", [](auto& f) { f.missingLocales = {"de-DE"}; },
                     "Spracherkennung für de-DE nicht verfügbar",
                     {"[WAKE] start() — locale=de-DE wakeWord=\"hey vorni\" auth=3",
                      "[WAKE] ✗ No recognizer for locale de-DE"}},
        StartFailure{"not_available", [](auto& f) { f.available = false; },
                     "Spracherkennung gerade nicht verfügbar — Modell ggf. noch nicht geladen",
                     {"[WAKE] start() — locale=de-DE wakeWord=\"hey vorni\" auth=3",
                      "[WAKE] recognizer.isAvailable=false supportsOnDevice=true",
                      "[WAKE] ✗ Recognizer not available right now (model loading? offline?)"}}),
    CaseName{});

TEST_F(WakeWordEngineTest, StartListensOnItsMicrophoneForTheCandidates)
{
    QSignalSpy listening(engine.get(), &WakeWordEngine::isListeningChanged);
    LogCapture log;

    engine->start();

    EXPECT_TRUE(engine->isListening());
    EXPECT_EQ(listening.count(), 1);
    EXPECT_TRUE(engine->errorMessage().isNull());
    EXPECT_TRUE(microphone->isRunning());
    EXPECT_EQ(microphone->lastFramesPerBuffer, 1024);
    ASSERT_EQ(recognizer().requests.size(), 1u);
    EXPECT_TRUE(request().options.shouldReportPartialResults);
    EXPECT_TRUE(request().options.requiresOnDeviceRecognition);
    EXPECT_EQ(request().options.contextualStrings.first(), "hey vorni");
    EXPECT_EQ(request().options.contextualStrings.size(), 10);
    EXPECT_EQ(log.lines(), (QStringList{"[WAKE] start() — locale=de-DE wakeWord=\"hey vorni\" auth=3",
                                        "[WAKE] recognizer.isAvailable=true supportsOnDevice=true",
                                        "[WAKE] ✓ Starting engine, listening for \"hey vorni\"…",
                                        "[WAKE] beginAudioEngine: format=48000 Hz, 1 ch, 32-bit float",
                                        "[WAKE] ✓ Audio engine started",
                                        "[WAKE] ✓ Recognition task started (onDevice=true)"}));

    deliverBuffers(3);
    EXPECT_EQ(request().appended, 3);
}

TEST_F(WakeWordEngineTest, AudioCapturedBeforeTheFirstRequestReachesItInOrder)
{
    microphone->buffersOnStart = 3;

    engine->start();
    microphone->deliver(4.0f, WakeWordEngine::kTapFrames);

    EXPECT_EQ(request().dropped, 0);
    EXPECT_EQ(request().firstSamples(), (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(WakeWordEngineTest, AudioBetweenTwoRequestsGoesToTheNextKeepingTheLastTwoSeconds)
{
    engine->start();
    const auto first = recognizer().requests.back();
    engine->stopRecognitionTask();
    for (int i = 1; i <= 200; ++i)  // 4.3 s at 48 kHz with no request
        microphone->deliver(float(i), WakeWordEngine::kTapFrames);

    engine->startRecognitionTask();
    microphone->deliver(201.0f, WakeWordEngine::kTapFrames);

    EXPECT_EQ(first->appended, 0);
    // 93 buffers of 1024 frames are the last 2 s (96000 frames) that fit whole.
    std::vector<float> expected;
    for (int i = 108; i <= 201; ++i)
        expected.push_back(float(i));
    EXPECT_EQ(request().firstSamples(), expected);
}

TEST_F(WakeWordEngineTest, WithoutOnDeviceModelWarnsAndGoesOn)
{
    recognizers.onDevice = false;
    engine->reloadRecognizer();
    LogCapture log;

    engine->start();

    EXPECT_TRUE(engine->isListening());
    EXPECT_TRUE(log.contains("[WAKE] ⚠️  On-device de-DE Modell nicht installiert — wir fallen auf Cloud zurück"));
    EXPECT_TRUE(log.contains("[WAKE]    Lade es: Systemeinstellungen → Tastatur → Diktat → Sprachen → Deutsch (download)"));
    EXPECT_TRUE(log.contains("[WAKE] ✓ Recognition task started (onDevice=false)"));
}

TEST_F(WakeWordEngineTest, AudioFailureIsLoggedButStartCompletesAndClearsTheMessage)
{
    microphone->failStart = true;
    QSignalSpy errors(engine.get(), &WakeWordEngine::errorMessageChanged);
    LogCapture log;

    engine->start();

    EXPECT_TRUE(engine->isListening());
    EXPECT_TRUE(log.contains("[WAKE] ✗ Audio engine failed to start: device busy"));
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(errors.at(0).at(0).toString(), "Audio Engine Start fehlgeschlagen: device busy");
    EXPECT_TRUE(engine->errorMessage().isNull());
    // Nothing runs, so the next resume tries the microphone again.
    engine->pauseForCapture();
    microphone->failStart = false;
    engine->beginAudioEngine();
    EXPECT_TRUE(microphone->isRunning());
}

TEST_F(WakeWordEngineTest, StartWhileListeningChangesNothing)
{
    engine->start();
    LogCapture log;

    engine->start();

    EXPECT_EQ(log.lines(), QStringList{"[WAKE] start() called but already listening, ignoring"});
    EXPECT_EQ(microphone->startCount, 1);
    EXPECT_EQ(recognizer().requests.size(), 1u);
}

TEST_F(WakeWordEngineTest, StopWhileStoppedLogsNothing)
{
    LogCapture log;
    engine->stop();
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(WakeWordEngineTest, PauseThenStopStopsCleanly)
{
    engine->start();
    recognizer().say("hallo");
    LogCapture log;

    engine->pauseForCapture();

    EXPECT_TRUE(engine->isListening());
    EXPECT_FALSE(microphone->isRunning());
    EXPECT_TRUE(request().ended);
    EXPECT_EQ(recognizer().liveTaskCount(), 0);
    EXPECT_TRUE(engine->lastPartial().isEmpty());
    EXPECT_EQ(clock.activeTimers(), 0);

    engine->stop();

    EXPECT_FALSE(engine->isListening());
    EXPECT_EQ(log.lines(), (QStringList{"[WAKE] Pausing for capture phase", "[WAKE] Stopping wake-word engine"}));
}

TEST_F(WakeWordEngineTest, StopEndsRecognitionAndReleasesTheMicrophone)
{
    engine->start();
    recognizer().say("hallo");
    QSignalSpy listening(engine.get(), &WakeWordEngine::isListeningChanged);

    engine->stop();

    EXPECT_FALSE(engine->isListening());
    EXPECT_EQ(listening.count(), 1);
    EXPECT_TRUE(engine->lastPartial().isEmpty());
    EXPECT_FALSE(microphone->isRunning());
    EXPECT_TRUE(request().ended);
    EXPECT_EQ(recognizer().liveTaskCount(), 0);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(WakeWordEngineTest, ProgressLineEvery200BuffersCountedAgainAfterResume)
{
    engine->start();
    LogCapture log;

    deliverBuffers(400);
    EXPECT_EQ(log.matching("audio buffers"),
              (QStringList{"[WAKE] · audio buffers: 200 (recognition request attached: true)",
                           "[WAKE] · audio buffers: 400 (recognition request attached: true)"}));

    engine->pauseForCapture();
    engine->beginAudioEngine();
    deliverBuffers(200);  // the request is not back yet
    engine->startRecognitionTask();
    engine->scheduleRestartTimer();
    deliverBuffers(200);

    EXPECT_EQ(log.matching("audio buffers").mid(2),
              (QStringList{"[WAKE] · audio buffers: 200 (recognition request attached: false)",
                           "[WAKE] · audio buffers: 400 (recognition request attached: true)"}));
    EXPECT_EQ(clock.activeTimers(), 1);
}

TEST_F(WakeWordEngineTest, RequestAndTaskAreReplacedEvery45Seconds)
{
    engine->start();
    recognizer().say("hallo");
    const auto first = recognizer().requests.back();

    clock.advance(44'999ms);
    EXPECT_EQ(recognizer().requests.size(), 1u);
    clock.advance(1ms);

    ASSERT_EQ(recognizer().requests.size(), 2u);
    EXPECT_TRUE(first->ended);
    EXPECT_EQ(recognizer().liveTaskCount(), 1);
    EXPECT_TRUE(engine->lastPartial().isEmpty());
    EXPECT_EQ(microphone->startCount, 1);
    deliverBuffers(1);
    EXPECT_EQ(first->appended, 0);
    EXPECT_EQ(request().appended, 1);

    clock.advance(45s);
    EXPECT_EQ(recognizer().requests.size(), 3u);

    // Paused: no timer, nothing replaced.
    engine->pauseForCapture();
    clock.advance(120s);
    EXPECT_EQ(recognizer().requests.size(), 3u);
}

struct DebounceCase {
    std::string name;
    std::chrono::milliseconds gap;
    int detections;
};

class WakeWordDebounceTest : public WakeWordEngineTest, public ::testing::WithParamInterface<DebounceCase> {};

TEST_P(WakeWordDebounceTest, SecondMatchCountsOnlyAfterTwoSeconds)
{
    engine->start();
    recognizer().say("hey vorni");
    clock.advance(GetParam().gap);
    recognizer().say("hey vorni hey vorni");
    EXPECT_EQ(detections, GetParam().detections);
}

INSTANTIATE_TEST_SUITE_P(Gaps, WakeWordDebounceTest,
                         ::testing::Values(DebounceCase{"one_and_a_half_seconds", 1500ms, 1},
                                           DebounceCase{"exactly_two_seconds", 2000ms, 2},
                                           DebounceCase{"two_and_a_half_seconds", 2500ms, 2}),
                         CaseName{});

TEST_F(WakeWordEngineTest, RepeatedPartialIsMatchedButNotLoggedAgain)
{
    engine->start();
    LogCapture log;

    recognizer().say("Hey Vorni");
    clock.advance(2500ms);
    recognizer().say("Hey Vorni");

    EXPECT_EQ(detections, 2);
    EXPECT_EQ(log.matching("partial:"), QStringList{"[WAKE] ⟳ partial: \"Hey Vorni\""});
    EXPECT_EQ(log.matching("MATCH"), (QStringList{"[WAKE] ✦ MATCH on \"hey vorni\" in: \"Hey Vorni\"",
                                                  "[WAKE] ✦ MATCH on \"hey vorni\" in: \"Hey Vorni\""}));
    EXPECT_EQ(engine->lastPartial(), "Hey Vorni");
    EXPECT_EQ(engine->lastMatchedCandidate(), "hey vorni");
}

TEST_F(WakeWordEngineTest, LogLinesKeepTheEndOfLongTranscripts)
{
    engine->start();
    LogCapture log;
    const QString filler = QString("x").repeated(100);

    recognizer().say(filler + " hai vorni");

    EXPECT_EQ(log.matching("partial:"),
              QStringList{"[WAKE] ⟳ partial: \"" + (filler + " hai vorni").right(80) + "\""});
    EXPECT_EQ(log.matching("MATCH"),
              QStringList{"[WAKE] ✦ MATCH on \"hai vorni\" in: \"" + (filler + " hai vorni").right(60) + "\""});
}

TEST_F(WakeWordEngineTest, RoutineErrorsAreSilentOthersLogged)
{
    engine->start();
    LogCapture log;

    recognizer().fail(SpeechRecognitionErrorCode::cancelled, "cancelled");
    recognizer().fail(SpeechRecognitionErrorCode::noSpeechDetected, "No speech detected");
    recognizer().fail(SpeechRecognitionErrorCode::decoderFailed, "the decoder rejected the audio");

    EXPECT_EQ(log.lines(), QStringList{"[WAKE] ⚠️  recognition error 11: the decoder rejected the audio"});
    EXPECT_EQ(recognizer().requests.size(), 1u);  // only the timer restarts
}

TEST_F(WakeWordEngineTest, ReloadRecognizerRestartsOnlyWhenListening)
{
    engine->setLocaleIdentifier("en-US");
    engine->reloadRecognizer();
    EXPECT_EQ(recognizers.createdFor, (QStringList{"de-DE", "en-US"}));
    EXPECT_FALSE(engine->isListening());
    EXPECT_EQ(microphone->startCount, 0);

    engine->start();
    LogCapture log;
    engine->setLocaleIdentifier("fr-FR");
    engine->reloadRecognizer();

    EXPECT_TRUE(engine->isListening());
    EXPECT_EQ(recognizer().localeIdentifier(), "fr-FR");
    EXPECT_EQ(recognizer().liveTaskCount(), 1);
    EXPECT_TRUE(log.contains("[WAKE] Stopping wake-word engine"));
    EXPECT_TRUE(log.contains("[WAKE] start() — locale=fr-FR wakeWord=\"hey vorni\" auth=3"));
    EXPECT_EQ(microphone->startCount, 2);
}

TEST_F(WakeWordEngineTest, ResultsAfterTheEngineIsGoneDoNothing)
{
    engine->start();
    const auto handler = recognizer().tasks.back().handler;
    engine.reset();
    handler(SpeechRecognitionResult{"hey vorni", false}, std::nullopt);
    EXPECT_EQ(detections, 0);
}

// Hands-free dictation end to end: the wake-word controller over a scripted
// recognizer drives the real recording controller, whose microphone is a WAV
// file played in step with the fake clock, against the fake Realtime service.
#include "app/DictationRecorderAdapter.h"
#include "dictation/DictationParts.h"
#include "dictation/RecordingController.h"
#include "dictation/TranscriptDelivery.h"
#include "platform/linux/audio/WavFile.h"
#include "settings/AppSettings.h"
#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakeChatServer.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/FakeMicrophonePermission.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/FakeRealtimeServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TableTests.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WavWriter.h"
#include "tests/support/FakePresenceSources.h"
#include "tests/support/FakeSpeechRecognizer.h"
#include "wakeword/WakeWordController.h"
#include "wakeword/WakeWordEngine.h"
#include "wakeword/WakeWordServices.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using State = WakeWordController::State;

namespace {

// A WAV file as the microphone, one buffer each time the fake clock has moved
// on by a buffer's duration (delivered on the main thread by the clock's timer).
class ClockPacedWavInput final : public AudioInput {
public:
    ClockPacedWavInput(WavFile file, Clock& clock)
        : file_(std::move(file))
        , clock_(clock)
    {
    }

    QList<AudioDeviceInfo> devices() const override { return {{"wav", "WAV file", true}}; }
    std::optional<AudioFormat> inputFormat(const QString&) const override { return file_.format; }

    bool start(const QString&, int framesPerBuffer, BufferHandler onBuffer, QString*) override
    {
        ++starts;
        position_ = 0;
        handler_ = std::move(onBuffer);
        timer_ = clock_.createTimer();
        const auto every = std::chrono::milliseconds(1000LL * framesPerBuffer / file_.format.sampleRate);
        timer_->start(every, true, [this, framesPerBuffer] { deliver(framesPerBuffer); });
        return true;
    }
    void stop() override
    {
        timer_.reset();
        handler_ = nullptr;
    }

    int starts = 0;

private:
    void deliver(int frames)
    {
        const qsizetype left = file_.frameCount() - position_;
        if (!handler_ || left <= 0)
            return;
        const qsizetype count = std::min<qsizetype>(frames, left);
        handler_(AudioBuffer{file_.samples.data() + position_ * file_.format.channelCount, count, file_.format});
        position_ += count;
    }

    WavFile file_;
    Clock& clock_;
    qsizetype position_ = 0;
    BufferHandler handler_;
    std::unique_ptr<Timer> timer_;
};

// Speech (a loud tone) for a second, then silence.
std::optional<WavFile> speechThenSilence(const QString& path)
{
    const AudioFormat format{32000, 1};  // 2048 frames = 64 ms
    std::vector<float> samples = WavWriter::sine(format, 1.0, 440, 0.3);
    samples.resize(samples.size() + 4 * 32000, 0.0f);
    if (!WavWriter::write(path, format, samples))
        return std::nullopt;
    return WavFile::load(path);
}

// The wake-word half over fakes, attached to the real recording controller and
// switched on for "Hey Vorni".
struct WakeWordSide {
    WakeWordSide(Clock& clock, DictationRecorder& recorder)
        : controller(WakeWordServices{recognizers,
                                      [this] {
                                          auto input = std::make_unique<FakeAudioInput>();
                                          microphone = input.get();
                                          return input;
                                      },
                                      clock, screenLock, idleTime})
    {
        controller.attach(&recorder);
        controller.enable("Hey Vorni", 5.0, "de-DE");
        QCoreApplication::processEvents();
    }

    FakeSpeechRecognizerFactory recognizers;
    FakeScreenLockSource screenLock;
    FakeIdleTimeSource idleTime;
    FakeAudioInput* microphone = nullptr;
    WakeWordController controller;
};

TEST(HandsFreeDictation, WakePhraseToDeliveredTextAndListeningAgain)
{
    FakeRealtimeServer realtime;
    FakeChatServer chat;
    chat.setUpgradeHandler([&](QTcpSocket* socket) { realtime.adoptConnection(socket); });
    realtime.script.transcript = QStringLiteral("Notiz für das Team");
    TempSettings temp;
    temp.seed({{"openAIBaseURL", chat.baseUrl()}, {"selectedLanguage", "de"}, {"preserveDialect", false},
               {"autoStopOnSilence", true}, {"silenceTimeoutSeconds", 1.5}});
    std::unique_ptr<AppSettings> settings = temp.load();

    QTemporaryDir dir;
    std::optional<WavFile> wav = speechThenSilence(dir.filePath("speech.wav"));
    ASSERT_TRUE(wav);
    FakeClock clock;
    ClockPacedWavInput microphone(*wav, clock);
    FakeMicrophonePermission permission;
    FakeClipboard clipboard;
    FakeNotificationService notifications;
    FakeDialogService dialogs;
    const DictationServices dictation{clock,         microphone, permission,
                                      clipboard,     notifications, dialogs,
                                      [] { return QStringLiteral("sk-test"); }};
    RecordingController recording(*settings, dictation, DictationParts::create(*settings, dictation));
    DictationRecorderAdapter recorder(recording);

    WakeWordSide wake(clock, recorder);
    WakeWordController& controller = wake.controller;
    FakeSpeechRecognizerFactory& recognizers = wake.recognizers;
    FakeAudioInput*& wakeMic = wake.microphone;
    ASSERT_EQ(controller.state(), State::listening);
    // Some audio before the wake phrase: the engine's buffer counter runs.
    for (int i = 0; i < 150; ++i)
        wakeMic->deliver(0.0f, 1024);

    LogCapture log;
    recognizers.newest->say("hey vorni");
    QCoreApplication::processEvents();
    ASSERT_EQ(controller.state(), State::detected);
    EXPECT_FALSE(wakeMic->isRunning());
    clock.advance(349ms);
    EXPECT_EQ(controller.state(), State::detected);
    EXPECT_EQ(microphone.starts, 0);
    clock.advance(1ms);
    EXPECT_EQ(controller.state(), State::capturing);
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return recording.isRecording(); }, 10000));
    EXPECT_EQ(controller.overlay().visual(), WakeWordOverlayState::Visual::capturing);

    // The file plays with the clock: speech, then silence until the auto-stop.
    QSignalSpy finished(&recording.delivery(), &TranscriptDelivery::transcriptionFinished);
    double longestCountdown = 0;
    for (int step = 0; step < 200 && recording.isRecording(); ++step) {
        clock.advance(64ms);
        QCoreApplication::processEvents();
        longestCountdown = std::max(longestCountdown, controller.overlay().countdown());
    }
    ASSERT_FALSE(recording.isRecording());
    EXPECT_GT(longestCountdown, 1.0) << "the overlay followed the silence countdown";
    EXPECT_TRUE(log.contains(QString::fromUtf8("🔇 Auto-stop: 1.5s of silence (wake-word, hasReceivedSpeech=true)")));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.state(), State::processing);
    EXPECT_EQ(controller.overlay().visual(), WakeWordOverlayState::Visual::processing);

    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return finished.count() > 0; }, 10000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(clipboard.history, QStringList{"Notiz für das Team"});
    EXPECT_EQ(controller.overlay().liveText(), "Notiz für das Team");

    // Listening again 1.2 s after the recording ended, on a fresh buffer count.
    clock.advance(1199ms);
    EXPECT_EQ(controller.state(), State::processing);
    clock.advance(1ms);
    EXPECT_EQ(controller.state(), State::listening);
    EXPECT_EQ(controller.overlay().visual(), WakeWordOverlayState::Visual::hidden);
    EXPECT_TRUE(log.contains("[WAKE] Resuming after capture"));
    ASSERT_TRUE(wakeMic->isRunning());
    for (int i = 0; i < 199; ++i)
        wakeMic->deliver(0.0f, 1024);
    EXPECT_FALSE(log.contains("[WAKE] · audio buffers: 200"));
    wakeMic->deliver(0.0f, 1024);
    EXPECT_TRUE(log.contains("[WAKE] · audio buffers: 200 (recognition request attached: true)"));
}

// A wake-word recording the real recording controller cannot start: the
// controller reports it through the adapter, and listening comes back.
enum class StartFault { microphoneRefused, noApiKey, serviceUnreachable };

struct StartFaultCase {
    std::string name;
    StartFault fault;
};

void PrintTo(const StartFaultCase& c, std::ostream* os) { *os << c.name; }

class HandsFreeStartFailure : public ::testing::TestWithParam<StartFaultCase> {};

TEST_P(HandsFreeStartFailure, ListensAgainAfterTheUsualDelay)
{
    const StartFault fault = GetParam().fault;
    // A port nobody listens on: bound, then released.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    FakeRealtimeServer realtime;
    FakeChatServer chat;
    chat.setUpgradeHandler([&](QTcpSocket* socket) { realtime.adoptConnection(socket); });
    TempSettings temp;
    // Every recording connects as it starts, so an unreachable service fails the start itself.
    temp.seed({{"openAIBaseURL", fault == StartFault::serviceUnreachable ? unreachable : chat.baseUrl()},
               {"selectedLanguage", "de"}, {"skipSilentRecordings", false}});
    std::unique_ptr<AppSettings> settings = temp.load();

    FakeClock clock;
    FakeAudioInput microphone;
    FakeMicrophonePermission permission;
    permission.granted = fault != StartFault::microphoneRefused;
    FakeClipboard clipboard;
    FakeNotificationService notifications;
    FakeDialogService dialogs;
    const QString key = fault == StartFault::noApiKey ? QString() : QStringLiteral("sk-test");
    const DictationServices dictation{clock, microphone, permission, clipboard, notifications, dialogs,
                                      [key] { return key; }};
    RecordingController recording(*settings, dictation, DictationParts::create(*settings, dictation));
    DictationRecorderAdapter recorder(recording);

    WakeWordSide wake(clock, recorder);
    WakeWordController& controller = wake.controller;
    FakeSpeechRecognizerFactory& recognizers = wake.recognizers;
    FakeAudioInput*& wakeMic = wake.microphone;
    ASSERT_EQ(controller.state(), State::listening);

    QSignalSpy failed(&recording, &RecordingController::startFailed);
    recognizers.newest->say("hey vorni");
    QCoreApplication::processEvents();
    clock.advance(350ms);
    ASSERT_EQ(controller.state(), State::capturing);
    // Well inside the 10 s bound of the fake clock: only the failure itself can end the capture.
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return controller.state() == State::processing; }, 10000));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(recording.isRecording());
    EXPECT_EQ(controller.overlay().visual(), WakeWordOverlayState::Visual::processing);

    clock.advance(1200ms);
    EXPECT_EQ(controller.state(), State::listening);
    EXPECT_EQ(controller.overlay().visual(), WakeWordOverlayState::Visual::hidden);
    EXPECT_TRUE(wakeMic->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Faults, HandsFreeStartFailure,
                         ::testing::Values(StartFaultCase{"microphone_refused", StartFault::microphoneRefused},
                                           StartFaultCase{"no_api_key", StartFault::noApiKey},
                                           StartFaultCase{"service_unreachable", StartFault::serviceUnreachable}),
                         CaseName());

} // namespace

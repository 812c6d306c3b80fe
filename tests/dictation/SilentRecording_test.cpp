// Recordings without speech are never sent: real audio (a human recording, sox-made
// noise) through the real pipe, the speech gate and the WebSocket stand-in.
#include "dictation/RecordingController.h"
#include "dictation/RealtimeSession.h"
#include "dictation/SpeechGate.h"
#include "settings/AppSettings.h"
#include "tests/support/DictationRig.h"
#include "tests/support/SpeechSamples.h"
#include "tests/support/StreamedAudio.h"
#include "tests/support/TableTests.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

using namespace std::chrono_literals;

namespace {

const AudioFormat kFormat{16000, 1};
constexpr int kFrames = 2048;  // one microphone buffer
const QString kBefore = QStringLiteral("was on the clipboard before");
const QString kNoSpeech = QStringLiteral("Parlovox: Keine Sprache erkannt");

std::vector<float> scaled(std::vector<float> samples, double decibels)
{
    const float gain = float(std::pow(10.0, decibels / 20.0));
    for (float& sample : samples)
        sample *= gain;
    return samples;
}

// What sox makes of "sox -R -n <16 kHz mono> - <effects>" (repeatable noise).
std::vector<float> sox(const QStringList& effects)
{
    QProcess process;
    process.start("sox", QStringList{"-R", "-n", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t",
                                     "raw", "-"} + effects);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return {};
    const QByteArray bytes = process.readAllStandardOutput();
    std::vector<float> samples(size_t(bytes.size()) / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        qint16 sample;
        std::memcpy(&sample, bytes.constData() + 2 * i, 2);
        samples[i] = float(sample) / 32768.0f;
    }
    return samples;
}

std::vector<float> goForward()
{
    const std::optional<WavFile> wav = SpeechSamples::load(SpeechSamples::goForward());
    return wav ? wav->samples : std::vector<float>{};
}

std::vector<float> digitalSilence() { return std::vector<float>(3 * 16000, 0.0f); }

std::vector<float> whiteNoise() { return sox({"synth", "3", "whitenoise", "gain", "-60"}); }

// A quiet room: rumble (brown noise below 400 Hz, peaks at -40 dBFS) and mains hum.
std::vector<float> roomTone(double seconds = 3)
{
    std::vector<float> tone = sox({"synth", QString::number(seconds), "brownnoise", "lowpass", "400", "norm", "-40"});
    for (size_t i = 0; i < tone.size(); ++i) {
        const double t = double(i) / 16000.0;
        tone[i] += float(0.004 * std::sin(2 * std::numbers::pi * 50 * t) + 0.002 * std::sin(2 * std::numbers::pi * 100 * t));
    }
    return tone;
}

class SilentRecordingRig : public DictationRig {
public:
    explicit SilentRecordingRig(bool skipSilent)
    {
        settings->setSkipSilentRecordings(skipSilent);
        audio.format = kFormat;
        realtime.script.transcript = QStringLiteral("go forward ten meters");
        make();
        clipboard.setText(kBefore);
    }

    bool start()
    {
        controller->startRecording(RecordingTrigger::userInitiated);
        FakeRealtimeServer::waitFor([&] { return !controller->isStarting(); });
        return controller->isRecording();
    }

    // Plays samples[from, to) as the microphone would, the clock moving with the audio.
    void play(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
    {
        to = std::min(to, samples.size());
        for (size_t offset = from; offset < to && controller->isRecording(); offset += kFrames) {
            const size_t count = std::min<size_t>(kFrames, to - offset);
            audio.deliverSamples(std::vector<float>(samples.begin() + offset, samples.begin() + offset + count), kFrames);
            clock.advance(std::chrono::milliseconds(count * 1000 / 16000));
            QCoreApplication::processEvents();
        }
    }

    // Lets frames in flight arrive when nothing is expected to happen.
    void settle() { FakeRealtimeServer::waitFor([] { return false; }, 150); }

    QStringList notificationTexts() const
    {
        QStringList texts;
        for (const NotificationRequest& request : notifications.posted)
            texts << request.title + ": " + request.body;
        return texts;
    }

    // Nothing reached the service's host, not even a TCP connection.
    void expectNothingSent()
    {
        settle();
        EXPECT_EQ(chat.connectionsAccepted(), 0);
        EXPECT_TRUE(realtime.connections().isEmpty());
    }

    void expectClipboardUntouched() const
    {
        EXPECT_EQ(clipboard.text(), kBefore);
        EXPECT_EQ(clipboard.history, QStringList{kBefore});
    }

    // The service got the whole recording, in order, and then one commit.
    void expectWholeRecordingSent(const std::vector<float>& samples)
    {
        const QByteArray streamed = StreamedAudio::beforeCommit(realtime);
        const QByteArray direct = StreamedAudio::convertDirectly(kFormat, samples);
        EXPECT_EQ(streamed.size(), direct.size());
        EXPECT_LE(StreamedAudio::largestStep(streamed, direct), 2);
        EXPECT_EQ(realtime.messages("input_audio_buffer.commit").size(), 1);
    }
};

struct SilenceCase {
    const char* name;
    std::function<std::vector<float>()> recording;
    bool skipSilent;  // the setting
    bool sent;        // else skipped: no connection, "Keine Sprache erkannt"
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class SilenceTable : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(SilenceTable, OnlyRecordingsWithSpeechReachTheService)
{
    const SilenceCase& c = GetParam();
    const std::vector<float> samples = c.recording();
    ASSERT_GT(samples.size(), size_t(16000)) << "the recording could not be made";
    SilentRecordingRig rig(c.skipSilent);
    QSignalSpy notHeard(rig.controller.get(), &RecordingController::speechNotHeard);
    QSignalSpy finished(&rig.controller->delivery(), &TranscriptDelivery::transcriptionFinished);

    ASSERT_TRUE(rig.start());
    rig.play(samples);
    rig.controller->stopRecording();

    if (c.sent) {
        ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return finished.count() == 1; }));
        EXPECT_TRUE(finished.first().first().toBool());
        EXPECT_EQ(rig.clipboard.text(), "go forward ten meters");
        EXPECT_EQ(rig.notificationTexts(), QStringList{"Transcription Ready: go forward ten meters"});
        EXPECT_EQ(notHeard.count(), 0);
        rig.expectWholeRecordingSent(samples);
    } else {
        EXPECT_EQ(rig.controller->state(), DictationState::idle);
        rig.expectNothingSent();
        EXPECT_EQ(rig.notificationTexts(), QStringList{kNoSpeech});
        EXPECT_EQ(notHeard.count(), 1);
        EXPECT_EQ(finished.count(), 0);
        rig.expectClipboardUntouched();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, SilenceTable,
    ::testing::Values(SilenceCase{"speech at -30 dB", [] { return scaled(goForward(), -30); }, true, true},
                      SilenceCase{"digital silence", digitalSilence, true, false},
                      SilenceCase{"white noise at -60 dBFS", whiteNoise, true, false},
                      SilenceCase{"room tone", [] { return roomTone(); }, true, false},
                      // The setting off: every recording goes out, as before.
                      SilenceCase{"digital silence, setting off", digitalSilence, false, true}),
    CaseName());

class SilentRecordingTest : public ::testing::Test, protected SilentRecordingRig {
protected:
    SilentRecordingTest()
        : SilentRecordingRig(true)
    {
    }
};

// 2 s of room tone, then someone speaks over it: the connection opens once the
// speech has begun, not before, and the service gets the room tone first.
TEST_F(SilentRecordingTest, SpeechAfterRoomToneSendsTheWholeRecordingFromItsStart)
{
    const std::vector<float> speech = goForward();
    std::vector<float> samples = roomTone(2.0 + double(speech.size()) / 16000.0 + 0.1);
    ASSERT_GT(samples.size(), 2 * 16000 + speech.size());
    for (size_t i = 0; i < speech.size(); ++i)
        samples[2 * 16000 + i] += speech[i];
    // Cut where the microphone's buffers end, so the pipe sees the same buffers as in one go.
    const size_t roomOnly = 16 * kFrames;  // 2.05 s
    const size_t firstSecondOfSpeech = roomOnly + 8 * kFrames;

    ASSERT_TRUE(start());
    play(samples, 0, roomOnly);
    settle();
    EXPECT_EQ(chat.connectionsAccepted(), 0) << "nothing is sent before speech";

    // The words start about 0.5 s into the recording: connected long before it ends.
    play(samples, roomOnly, firstSecondOfSpeech);
    EXPECT_TRUE(FakeRealtimeServer::waitFor([&] { return !realtime.messages("session.update").isEmpty(); }));
    play(samples, firstSecondOfSpeech);

    QSignalSpy finished(&controller->delivery(), &TranscriptDelivery::transcriptionFinished);
    controller->stopRecording();
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(clipboard.text(), "go forward ten meters");
    EXPECT_EQ(chat.connectionsAccepted(), 1);
    expectWholeRecordingSent(samples);
}

// A long wait before the first word: only the last 30 s before speech are kept,
// and what is sent is the recording's tail, in order.
TEST_F(SilentRecordingTest, LongSilenceBeforeSpeechKeepsItsLast30Seconds)
{
    const std::vector<float> speech = goForward();
    std::vector<float> samples(40 * 16000, 0.0f);
    samples.insert(samples.end(), speech.begin(), speech.end());
    const qsizetype speechBytes = qsizetype(speech.size()) * 3;  // 16 kHz floats become 24 kHz 16-bit

    QSignalSpy finished(&controller->delivery(), &TranscriptDelivery::transcriptionFinished);
    ASSERT_TRUE(start());
    play(samples);
    controller->stopRecording();
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(clipboard.text(), "go forward ten meters");

    const QByteArray streamed = StreamedAudio::beforeCommit(realtime);
    const QByteArray direct = StreamedAudio::convertDirectly(kFormat, samples);
    EXPECT_GE(streamed.size(), SpeechGate::kHeldBytes);
    EXPECT_LE(streamed.size(), SpeechGate::kHeldBytes + speechBytes);
    EXPECT_LE(StreamedAudio::largestStep(streamed, direct.right(streamed.size())), 2);
}

// The file as fast as it can go: the recording stops while the connection is still
// being made, and the audio waits for it instead of being lost.
TEST_F(SilentRecordingTest, StopWhileConnectingSendsEverythingOnceConnected)
{
    const std::vector<float> samples = goForward();
    ASSERT_TRUE(start());
    audio.deliverSamples(samples, kFrames);  // queued, none handled yet
    clock.advance(3s);
    QSignalSpy finished(&controller->delivery(), &TranscriptDelivery::transcriptionFinished);
    controller->stopRecording();
    EXPECT_EQ(controller->state(), DictationState::processing);

    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(clipboard.text(), "go forward ten meters");
    expectWholeRecordingSent(samples);
    EXPECT_EQ(controller->state(), DictationState::idle);
}

TEST_F(SilentRecordingTest, RefusedConnectionAfterSpeechStopsTheRecordingAndSaysWhy)
{
    QSignalSpy connectionFailed(controller.get(), &RecordingController::connectionFailed);
    QSignalSpy startFailed(controller.get(), &RecordingController::startFailed);
    ASSERT_TRUE(chat.setRefusing(true));
    ASSERT_TRUE(start());
    const std::vector<float> samples = goForward();
    play(samples);
    // The recording stops by itself once the connection has failed.
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return !controller->isRecording(); }));

    EXPECT_FALSE(audio.isRunning());
    EXPECT_EQ(controller->state(), DictationState::idle);
    EXPECT_EQ(connectionFailed.count(), 1);
    EXPECT_EQ(startFailed.count(), 0) << "the recording had begun";
    ASSERT_EQ(notifications.posted.size(), 1);
    EXPECT_TRUE(notificationTexts().first().startsWith("Parlovox Error: Verbindung fehlgeschlagen: "))
        << notificationTexts().first().toStdString();
    expectClipboardUntouched();

    // Nothing is stuck: with the service back, the next recording goes through.
    ASSERT_TRUE(chat.setRefusing(false));
    QSignalSpy finished(&controller->delivery(), &TranscriptDelivery::transcriptionFinished);
    ASSERT_TRUE(start());
    play(samples);
    controller->stopRecording();
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(clipboard.text(), "go forward ten meters");
}

TEST_F(SilentRecordingTest, HandshakeThatNeverEndsFailsTheStoppedRecordingWithinItsBound)
{
    std::vector<std::unique_ptr<QTcpSocket>> held;
    chat.setUpgradeHandler([&held](QTcpSocket* socket) { held.emplace_back(socket); });
    QSignalSpy connectionFailed(controller.get(), &RecordingController::connectionFailed);
    QSignalSpy finished(&controller->delivery(), &TranscriptDelivery::transcriptionFinished);
    ASSERT_TRUE(start());
    // All at once: the connection is asked for at the stop, so its deadline runs from there.
    audio.deliverSamples(goForward(), kFrames);
    clock.advance(3s);
    controller->stopRecording();
    EXPECT_EQ(controller->state(), DictationState::processing);
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return !held.empty(); }));

    clock.advance(RealtimeSession::kHandshakeTimeout - 1ms);
    settle();
    EXPECT_EQ(finished.count(), 0) << "still within the handshake deadline";
    clock.advance(1ms);
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return finished.count() == 1; }));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(connectionFailed.count(), 1);
    EXPECT_EQ(notificationTexts(),
              QStringList{"Parlovox Error: Transkription fehlgeschlagen: The service did not answer the connection within 60 s"});
    expectClipboardUntouched();
    EXPECT_EQ(controller->state(), DictationState::idle);
}

} // namespace

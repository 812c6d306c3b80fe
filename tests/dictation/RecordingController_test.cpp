#include "dictation/AudioStreamingPipe.h"
#include "dictation/RecordingController.h"
#include "dictation/RealtimeTranscriber.h"
#include "platform/linux/audio/WavFileAudioInput.h"
#include "settings/AppSettings.h"
#include "tests/support/DictationRig.h"
#include "tests/support/WavWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StreamedAudio.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

namespace {

// 2048 frames at 48 kHz.
constexpr auto kBufferDuration = 42ms;

class RecordingControllerTest : public ::testing::Test, protected DictationRig {
protected:

    // Starts and waits until the start has settled (recording or failed).
    bool start(RecordingTrigger trigger = RecordingTrigger::userInitiated)
    {
        controller->startRecording(trigger);
        FakeRealtimeServer::waitFor([&] { return !controller->isStarting(); });
        return controller->isRecording();
    }

    // Feeds buffers of one level, moving the clock along with the audio.
    void feed(int buffers, float sample = 0.2f)
    {
        for (int i = 0; i < buffers; ++i) {
            audio.deliver(sample);
            clock.advance(kBufferDuration);
            QCoreApplication::processEvents();
        }
    }

    // Stops and waits for the finalization to end; its success.
    bool stopAndFinish()
    {
        QSignalSpy finished(&controller->delivery(), &TranscriptDelivery::transcriptionFinished);
        controller->stopRecording();
        if (!FakeRealtimeServer::waitFor([&] { return finished.count() > 0; }))
            return false;
        return finished.first().first().toBool();
    }

    // Every state the controller reports from now on.
    void recordStates()
    {
        states.clear();
        QObject::connect(controller.get(), &RecordingController::stateChanged, controller.get(),
                         [this] { states.append(controller->state()); });
    }

    QList<DictationState> states;

    QStringList notificationBodies() const
    {
        QStringList bodies;
        for (const NotificationRequest& request : notifications.posted)
            bodies.append(request.title + ": " + request.body);
        return bodies;
    }
};

TEST_F(RecordingControllerTest, RecordingOfAWavFileEndsOnTheClipboardAndInANotification)
{
    QTemporaryDir dir;
    const AudioFormat format{44100, 2};
    const std::vector<float> samples = WavWriter::sine(format, 1.5, 440, 0.3);
    const QString path = dir.filePath("speech.wav");
    ASSERT_TRUE(WavWriter::write(path, format, samples, {WavWriter::Encoding::float32}));
    WavFileAudioInput wav(path);
    std::atomic<bool> fileDone{false};
    wav.setFinishedHandler([&] { fileDone = true; });

    realtime.script.transcript = QStringLiteral("Hallo Welt, wie geht es?");
    settings->setPreserveDialect(false);
    make(&wav);
    QSignalSpy recording(controller.get(), &RecordingController::isRecordingChanged);
    ASSERT_TRUE(start());
    EXPECT_EQ(icon.symbols, QStringList{"mic.circle.fill"});
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return fileDone.load(); }));
    clock.advance(1500ms);

    LogCapture log;
    ASSERT_TRUE(stopAndFinish());
    const QString out = QString::fromStdString(log.output());

    EXPECT_EQ(controller->delivery().transcriptionText(), "Hallo Welt, wie geht es?");
    EXPECT_EQ(controller->liveText(), "Hallo Welt, wie geht es?");
    EXPECT_EQ(clipboard.history, QStringList{"Hallo Welt, wie geht es?"});
    ASSERT_EQ(notifications.posted.size(), 1);
    EXPECT_EQ(notifications.posted[0].title, "Transcription Ready");
    EXPECT_EQ(notifications.posted[0].body, "Hallo Welt, wie geht es?");
    EXPECT_EQ(icon.symbols, (QStringList{"mic.circle.fill", "mic.fill"}));
    EXPECT_EQ(recording.count(), 2);
    EXPECT_FALSE(controller->isRecording());

    // Every chunk arrived, in capture order, before the commit.
    const QByteArray streamed = StreamedAudio::beforeCommit(realtime);
    EXPECT_EQ(realtime.messages("input_audio_buffer.commit").size(), 1);
    const QByteArray direct = StreamedAudio::convertDirectly(format, samples);
    ASSERT_EQ(streamed.size(), direct.size());
    EXPECT_LE(StreamedAudio::largestStep(streamed, direct), 2);

    for (const char* line : {"🛑 === STOP RECORDING REQUESTED ===", "🌐 === FINALIZING TRANSCRIPTION ===",
                             "📤 Sending commit to gpt-realtime-whisper…",
                             "📝 Raw transcription: \"Hallo Welt, wie geht es?\"", "📋 Copying to clipboard…",
                             "✅ === TRANSCRIPTION COMPLETE ==="}) {
        EXPECT_TRUE(out.contains(QString::fromUtf8(line))) << line << "\n" << out.toStdString();
    }
    controller.reset();  // before the file input it records from
}

// Buffers still on their way to the main thread when the recording stops belong
// to it: the service gets all of them, in order, before the commit.
TEST_F(RecordingControllerTest, AudioStillQueuedAtTheStopIsSentBeforeTheCommit)
{
    struct Case {
        const char* name;
        RecordingTrigger trigger;
        bool stopByHand;  // else the first silent level of the queued batch stops it
    };
    const Case cases[] = {
        {"stop right after the hand-over", RecordingTrigger::userInitiated, true},
        {"silence stop in the middle of the batch", RecordingTrigger::wakeWord, false},
    };
    const AudioFormat format{48000, 1};
    // Quiet enough to count as silence, loud enough that a lost or swapped chunk shows.
    const std::vector<float> samples = WavWriter::sine(format, 1.0, 440, 0.01);
    const std::vector<float> first(samples.begin(), samples.begin() + 2048);
    const std::vector<float> rest(samples.begin() + 2048, samples.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setAutoStopOnSilence(true);
        settings->setSilenceTimeoutSeconds(1.0);
        make();
        ASSERT_TRUE(start(c.trigger));
        QSignalSpy finished(&controller->delivery(), &TranscriptDelivery::transcriptionFinished);

        audio.deliverSamples(first);
        QCoreApplication::processEvents();
        clock.advance(1500ms);
        audio.deliverSamples(rest);  // queued, none handled yet
        if (c.stopByHand)
            controller->stopRecording();
        ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return finished.count() > 0; }));
        EXPECT_TRUE(finished.first().first().toBool());
        EXPECT_FALSE(controller->isRecording());

        const QByteArray streamed = StreamedAudio::beforeCommit(realtime);
        const QByteArray direct = StreamedAudio::convertDirectly(format, samples);
        ASSERT_EQ(streamed.size(), direct.size());
        EXPECT_LE(StreamedAudio::largestStep(streamed, direct), 2);
        controller.reset();
    }
}

struct DialectCase {
    const char* name;
    const char* language;
    bool preserveDialect;
    bool translate;
    bool expectConversion;
};

TEST_F(RecordingControllerTest, SwissGermanConversionFollowsLanguageDialectAndMode)
{
    const DialectCase cases[] = {
        {"swiss german, dialect kept", "de-CH", true, false, true},
        {"swiss german, dialect off", "de-CH", false, false, false},
        {"standard german", "de", true, false, false},
        {"translate mode", "de-CH", true, true, false},
    };
    for (const DialectCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempSettings caseTemp;
        caseTemp.seed({{"openAIBaseURL", chat.baseUrl()}, {"skipSilentRecordings", false}, {"selectedLanguage", c.language},
                       {"preserveDialect", c.preserveDialect}, {"translateModeEnabled", c.translate},
                       {"translateTargetLanguage", "en"}});
        settings = caseTemp.load();
        clipboard.history.clear();
        const qsizetype chatRequests = chat.requests().size();
        realtime.script.transcript = QStringLiteral("Guten Morgen");
        realtime.script.translationDeltas = {"Good ", "morning"};
        if (c.expectConversion)
            chat.enqueue({200, FakeChatServer::chatBody(QString::fromUtf8("Guete Morge")), 0, false});
        make();
        ASSERT_TRUE(start());
        feed(10);
        QSignalSpy finished(&controller->delivery(), &TranscriptDelivery::transcriptionFinished);
        controller->stopRecording();
        if (c.translate) {
            ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return !realtime.messages("session.close").isEmpty(); }));
            clock.advance(std::chrono::milliseconds(RealtimeSession::kTranslateCloseMinimum));
        }
        ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return finished.count() > 0; }));

        const QString expected = c.expectConversion ? QString::fromUtf8("Guete Morge")
                                 : c.translate      ? QStringLiteral("Good morning")
                                                    : QStringLiteral("Guten Morgen");
        EXPECT_EQ(clipboard.history, QStringList{expected});
        EXPECT_EQ(chat.requests().size() - chatRequests, c.expectConversion ? 1 : 0);
        if (c.translate) {
            EXPECT_EQ(realtime.lastConnection().path, "/v1/realtime/translations");
        }
        controller.reset();
        settings.reset();
    }
}

TEST_F(RecordingControllerTest, AutoImprovementReplacesTheTextOrLeavesTheRawTextOnFailure)
{
    settings->setAutoImproveEnabled(true);
    settings->setAutoImproveType(TextImprovementType::grammar);
    realtime.script.transcript = QStringLiteral("das ist ein tset");
    make();

    chat.enqueue({200, FakeChatServer::chatBody("Das ist ein Test."), 0, false});
    recordStates();
    ASSERT_TRUE(start());
    feed(10);
    EXPECT_TRUE(stopAndFinish());
    EXPECT_EQ(controller->delivery().transcriptionText(), "Das ist ein Test.");
    // Processing lasts until the improved text is out.
    EXPECT_EQ(states, (QList<DictationState>{DictationState::starting, DictationState::recording,
                                             DictationState::processing, DictationState::idle}));
    EXPECT_EQ(clipboard.history, (QStringList{"das ist ein tset", "Das ist ein Test."}));
    EXPECT_EQ(notificationBodies(), (QStringList{"Transcription Ready: das ist ein tset",
                                                 "Transcription Ready: Auto-improved and copied!"}));
    EXPECT_FALSE(controller->delivery().isImproving());
    const QJsonArray messages = QJsonDocument::fromJson(chat.requests().last().body).object().value("messages").toArray();
    EXPECT_TRUE(messages[0].toObject().value("content").toString().startsWith("Du bist ein Grammatik"));

    clipboard.history.clear();
    notifications.posted.clear();
    chat.enqueue({500, "overloaded", 0, false});
    ASSERT_TRUE(start());
    feed(10);
    EXPECT_FALSE(stopAndFinish());
    EXPECT_EQ(controller->delivery().transcriptionText(), "das ist ein tset");
    EXPECT_EQ(clipboard.history, QStringList{"das ist ein tset"});
    EXPECT_EQ(notificationBodies(),
              (QStringList{"Transcription Ready: das ist ein tset",
                           "Parlovox Error: Transkription fehlgeschlagen: OpenAI API error (Status: 500)"}));
    EXPECT_FALSE(controller->delivery().isImproving());
}

TEST_F(RecordingControllerTest, EmptyTextIsAnnouncedButLeavesTheClipboardAlone)
{
    settings->setSelectedLanguage(TranscriptionLanguage::swissGerman);
    settings->setAutoImproveEnabled(true);
    realtime.script.transcript = QString();
    make();
    clipboard.setText("kept");
    ASSERT_TRUE(start());
    feed(10);
    EXPECT_TRUE(stopAndFinish());
    EXPECT_EQ(clipboard.history, QStringList{"kept"});
    EXPECT_EQ(notifications.posted.size(), 1);
    EXPECT_TRUE(chat.requests().isEmpty());
}

TEST_F(RecordingControllerTest, ShortRecordingIsCancelledAndALongerOneFinalized)
{
    make();
    recordStates();
    ASSERT_TRUE(start());
    feed(3);
    clock.advance(250ms - 3 * kBufferDuration);
    LogCapture log;
    controller->stopRecording();
    const QString out = QString::fromStdString(log.output());
    EXPECT_TRUE(out.contains(QString::fromUtf8("⚠️ Recording too short (0.25s) — cancelling"))) << out.toStdString();
    // Nothing to process: straight back to idle.
    EXPECT_EQ(states, (QList<DictationState>{DictationState::starting, DictationState::recording, DictationState::idle}));
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return realtime.lastConnection().disconnected; }));
    EXPECT_TRUE(realtime.messages("input_audio_buffer.commit").isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(clipboard.history.isEmpty());
    EXPECT_TRUE(notifications.posted.isEmpty());

    ASSERT_TRUE(start());
    feed(3);
    clock.advance(350ms - 3 * kBufferDuration);
    EXPECT_TRUE(stopAndFinish());
    EXPECT_EQ(realtime.messages("input_audio_buffer.commit").size(), 1);
    EXPECT_EQ(clipboard.history, QStringList{"Hallo Welt"});
}

TEST_F(RecordingControllerTest, SecondStartWhileStartingIsIgnored)
{
    permission.hold = true;
    make();
    controller->startRecording(RecordingTrigger::userInitiated);
    LogCapture log;
    controller->startRecording(RecordingTrigger::wakeWord);
    const QString out = QString::fromStdString(log.output());
    EXPECT_TRUE(out.contains(QString::fromUtf8("⚠️ Already recording / starting, ignoring request")));
    EXPECT_EQ(permission.requests, 1);

    permission.answer(true);
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return controller->isRecording(); }));
    EXPECT_EQ(realtime.connections().size(), 1);
    controller->startRecording(RecordingTrigger::userInitiated);  // while recording: ignored too
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->isRecording());
    EXPECT_EQ(permission.requests, 1);
    EXPECT_EQ(realtime.connections().size(), 1);
}

TEST_F(RecordingControllerTest, EveryStartFailureReturnsToIdleWithTheTranscriberClosed)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString notification;  // empty: the failure is only logged
        bool connects;
        StartFailure::Reason reason;
    };
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    const Case cases[] = {
        {"no key", [&] { apiKey.clear(); },
         "Verbindung fehlgeschlagen: OpenAI API key is missing. Please add it in Settings.", false,
         StartFailure::Reason::connection},
        {"service refuses",
         [&] {
             temp.seed({{"openAIBaseURL", deadUrl}});
             settings = temp.load();
         },
         "Verbindung fehlgeschlagen: ", false, StartFailure::Reason::connection},
        {"no audio device", [&] { audio.format.reset(); }, "Mikrofon konnte nicht gestartet werden", true,
         StartFailure::Reason::audioDevice},
        {"device fails", [&] { audio.failStart = true; }, "Mikrofon konnte nicht gestartet werden", true,
         StartFailure::Reason::audioDevice},
        {"format without channels", [&] { audio.format = AudioFormat{48000, 0}; }, "", true,
         StartFailure::Reason::converter},
        {"microphone refused", [&] { permission.granted = false; }, "Mikrofon konnte nicht gestartet werden", false,
         StartFailure::Reason::permission},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apiKey = "sk-test";
        permission.granted = true;
        audio = FakeAudioInput();
        temp.seed({{"openAIBaseURL", chat.baseUrl()}});
        settings = temp.load();
        notifications.posted.clear();
        c.arrange();
        make();
        const qsizetype connectionsBefore = realtime.connections().size();
        QSignalSpy failed(controller.get(), &RecordingController::startFailed);
        recordStates();

        EXPECT_FALSE(start());
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(states, (QList<DictationState>{DictationState::starting, DictationState::idle}));
        const auto failure = failed.first().first().value<StartFailure>();
        EXPECT_EQ(failure.reason, c.reason);
        // The service's own error travels with a connection failure.
        EXPECT_EQ(failure.error.has_value(), c.reason == StartFailure::Reason::connection);
        EXPECT_FALSE(controller->isStarting());
        EXPECT_FALSE(audio.isRunning());
        EXPECT_FALSE(controller->realtimeTranscriber().isConnected());
        if (c.notification.isEmpty()) {
            EXPECT_TRUE(notifications.posted.isEmpty());
        } else {
            ASSERT_EQ(notifications.posted.size(), 1);
            EXPECT_EQ(notifications.posted[0].title, "Parlovox Error");
            EXPECT_TRUE(notifications.posted[0].body.startsWith(c.notification))
                << notifications.posted[0].body.toStdString();
        }
        // Failures are notified, never put up as a dialog.
        EXPECT_TRUE(dialogs.alerts.isEmpty());
        if (c.connects) {
            ASSERT_EQ(realtime.connections().size(), connectionsBefore + 1);
            EXPECT_TRUE(FakeRealtimeServer::waitFor([&] { return realtime.lastConnection().disconnected; }));
        } else {
            EXPECT_EQ(realtime.connections().size(), connectionsBefore);
        }
        controller.reset();
    }
}

TEST_F(RecordingControllerTest, WakeWordRecordingStopsAfterTheSilenceTimeout)
{
    settings->setAutoStopOnSilence(true);
    settings->setSilenceTimeoutSeconds(2.5);
    make();
    ASSERT_TRUE(start(RecordingTrigger::wakeWord));

    // Speech, then silence at exactly the threshold (0.01 per sample measures 0.04).
    feed(5, 0.2f);
    EXPECT_EQ(controller->silenceCountdownSeconds(), 0.0);
    LogCapture log;
    int silentBuffers = 0;
    double lastCountdown = 3;
    while (controller->isRecording() && silentBuffers < 200) {
        audio.deliver(0.01f);
        QCoreApplication::processEvents();
        if (controller->isRecording()) {
            EXPECT_LE(controller->silenceCountdownSeconds(), lastCountdown);
            lastCountdown = controller->silenceCountdownSeconds();
        }
        clock.advance(100ms);
        ++silentBuffers;
    }
    const QString out = QString::fromStdString(log.output());
    // The first silent buffer starts the clock; the one 2.5 s later stops.
    EXPECT_EQ(silentBuffers, 26);
    EXPECT_FALSE(controller->isRecording());
    EXPECT_EQ(controller->silenceCountdownSeconds(), 0.0);
    EXPECT_TRUE(out.contains(QString::fromUtf8("🔇 Auto-stop: 2.5s of silence (wake-word, hasReceivedSpeech=true)")))
        << out.toStdString();
}

TEST_F(RecordingControllerTest, LoudChunkRestartsTheSilenceAndUserRecordingsNeverStop)
{
    settings->setAutoStopOnSilence(true);
    settings->setSilenceTimeoutSeconds(1.0);
    make();
    ASSERT_TRUE(start(RecordingTrigger::wakeWord));
    for (int i = 0; i < 8; ++i) {
        audio.deliver(0.0f);
        QCoreApplication::processEvents();
        clock.advance(100ms);
    }
    audio.deliver(0.0102f);  // just above the threshold
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->silenceCountdownSeconds(), 0.0);
    for (int i = 0; i < 8; ++i) {
        clock.advance(100ms);
        audio.deliver(0.0f);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(controller->isRecording());
    EXPECT_GT(controller->silenceCountdownSeconds(), 0.0);
    ASSERT_TRUE(stopAndFinish());

    ASSERT_TRUE(start(RecordingTrigger::userInitiated));
    QSignalSpy countdown(controller.get(), &RecordingController::silenceCountdownSecondsChanged);
    for (int i = 0; i < 50; ++i) {
        audio.deliver(0.0f);
        QCoreApplication::processEvents();
        clock.advance(100ms);
    }
    EXPECT_TRUE(controller->isRecording());
    EXPECT_EQ(countdown.count(), 0);
    EXPECT_EQ(controller->silenceCountdownSeconds(), 0.0);
}

TEST_F(RecordingControllerTest, MicrophoneSelectionIsStoredButRefusedWhileRecording)
{
    audio.deviceList = {{"alsa_input.usb", "USB Mic", false}, {"alsa_input.builtin", "Built-in", true}};
    temp.seed({{"selectedMicrophoneID", "alsa_input.usb"}});
    settings = temp.load();
    make();
    EXPECT_EQ(controller->microphoneChoice().name(), "USB Mic");
    EXPECT_EQ(controller->microphoneChoice().available().size(), 2);

    controller->microphoneChoice().select(audio.deviceList[1]);
    EXPECT_EQ(controller->microphoneChoice().name(), "Built-in");
    EXPECT_EQ(temp.stored("selectedMicrophoneID").toString(), "alsa_input.builtin");

    ASSERT_TRUE(start());
    LogCapture log;
    controller->microphoneChoice().select(audio.deviceList[0]);
    const QString out = QString::fromStdString(log.output());
    EXPECT_TRUE(out.contains(QString::fromUtf8("⚠️ Cannot change microphone while recording")));
    EXPECT_EQ(controller->microphoneChoice().name(), "Built-in");
    EXPECT_EQ(controller->microphoneChoice().selected()->id, "alsa_input.builtin");
    EXPECT_EQ(temp.stored("selectedMicrophoneID").toString(), "alsa_input.builtin");
}

TEST_F(RecordingControllerTest, RecordsFromTheChosenMicrophoneOrTheDefaultWhenItIsGone)
{
    const AudioDeviceInfo usb{"alsa_input.usb", "USB Mic", false};
    const AudioDeviceInfo builtin{"alsa_input.builtin", "Built-in", true};
    struct Case {
        const char* name;
        std::optional<AudioDeviceInfo> chosen;  // picked in the recording window
        bool unplugged;                         // gone before the recording starts
        QString recordsFrom;                    // empty: the default input
    };
    const Case cases[] = {
        {"chosen and present", usb, false, "alsa_input.usb"},
        {"chosen, then unplugged", usb, true, ""},
        {"nothing chosen", std::nullopt, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempSettings caseTemp;
        caseTemp.seed({{"openAIBaseURL", chat.baseUrl()}});
        settings = caseTemp.load();
        audio = FakeAudioInput();
        audio.deviceList = {usb, builtin};
        make();
        if (c.chosen)
            controller->microphoneChoice().select(*c.chosen);
        if (c.unplugged)
            audio.deviceList = {builtin};

        LogCapture log;
        const bool started = start();
        const QString out = QString::fromStdString(log.output());
        ASSERT_TRUE(started);
        EXPECT_EQ(audio.lastDeviceId, c.recordsFrom);
        EXPECT_EQ(out.count("is not available"), c.unplugged ? 1 : 0) << out.toStdString();
        if (c.unplugged) {
            EXPECT_TRUE(out.contains(QString::fromUtf8(
                "⚠️ Selected microphone \"alsa_input.usb\" is not available — recording from the default input")));
        }
        controller->stopRecording();
        controller.reset();
    }
}

TEST_F(RecordingControllerTest, ManualImprovementCopiesTheResultAndRefusesParallelRequests)
{
    make();
    ASSERT_TRUE(start());
    feed(10);
    ASSERT_TRUE(stopAndFinish());

    chat.enqueue({200, FakeChatServer::chatBody("Hallo, Welt!"), 200, false});
    controller->delivery().improveText(TextImprovementType::clarity);
    EXPECT_TRUE(controller->delivery().isImproving());
    LogCapture log;
    controller->delivery().improveText(TextImprovementType::clarity);
    const QString out = QString::fromStdString(log.output());
    EXPECT_TRUE(out.contains(QString::fromUtf8("⚠️ Already improving text")));
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return !controller->delivery().isImproving(); }));
    EXPECT_EQ(chat.requests().size(), 1);
    EXPECT_EQ(controller->delivery().transcriptionText(), "Hallo, Welt!");
    EXPECT_EQ(clipboard.history.last(), "Hallo, Welt!");
    EXPECT_EQ(notifications.posted.last().body, "Text improved and copied!");

    chat.enqueue({401, "{}", 0, false});
    controller->delivery().improveText(TextImprovementType::grammar);
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return !controller->delivery().isImproving(); }));
    EXPECT_EQ(controller->delivery().transcriptionText(), "Hallo, Welt!");
    EXPECT_EQ(notifications.posted.last().body, "Text improvement failed: OpenAI API error (Status: 401)");

    controller->delivery().copyToClipboard();
    EXPECT_EQ(clipboard.history.last(), "Hallo, Welt!");
    EXPECT_EQ(notifications.posted.last().body, "Copied to clipboard!");
}

} // namespace

// The recording controller on the real microphone path: Qt Multimedia over a
// private PulseAudio server whose default input is a sine-wave source, or no
// sound server at all.
#include "dictation/MicrophoneChoice.h"
#include "dictation/RecordingController.h"
#include "dictation/TranscriptDelivery.h"
#include "dictation/RealtimeTranscriber.h"
#include "platform/linux/time/SystemClock.h"
#include "platform/linux/audio/DesktopMicrophonePermission.h"
#include "platform/linux/audio/QtAudioInput.h"
#include "settings/AppSettings.h"
#include "tests/support/FakeChatServer.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/FakeRealtimeServer.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/TempSettings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class MicrophoneDictationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chat.setUpgradeHandler([this](QTcpSocket* socket) { realtime.adoptConnection(socket); });
        temp.seed({{"openAIBaseURL", chat.baseUrl()}, {"selectedLanguage", "de"}});
        settings = temp.load();
    }

    std::unique_ptr<RecordingController> make()
    {
        const DictationServices services{clock, microphone, permission, clipboard, notifications, dialogs,
                                         [] { return QStringLiteral("sk-test"); }};
        return std::make_unique<RecordingController>(*settings, services, DictationParts::create(*settings, services));
    }

    FakeRealtimeServer realtime;
    FakeChatServer chat;
    TempSettings temp;
    std::unique_ptr<AppSettings> settings;
    SystemClock clock;
    QtAudioInput microphone;
    DesktopMicrophonePermission permission;
    FakeClipboard clipboard;
    FakeNotificationService notifications;
    FakeDialogService dialogs;
};

TEST_F(MicrophoneDictationTest, RecordsTheMicrophoneIntoTheTranscript)
{
    if (qEnvironmentVariable("PULSE_SERVER").contains("nonexistent"))
        GTEST_SKIP() << "runs with a sound server only";
    auto controller = make();
    ASSERT_FALSE(controller->microphoneChoice().available().isEmpty());
    EXPECT_NE(controller->microphoneChoice().name(), "Default Microphone");

    controller->startRecording(RecordingTrigger::userInitiated);
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return controller->isRecording(); }, 10000));
    // Half a second of 24 kHz 16-bit audio at the service (the source's 440 Hz tone counts as voice).
    ASSERT_TRUE(FakeRealtimeServer::waitFor(
        [&] { return !realtime.connections().isEmpty() && realtime.lastConnection().audioBytes >= 24000; }, 15000));
    EXPECT_GT(controller->audioLevel(), 0.0f) << "the sine wave is heard";

    QSignalSpy finished(&controller->delivery(), &TranscriptDelivery::transcriptionFinished);
    controller->stopRecording();
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return finished.count() > 0; }, 10000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(clipboard.history, QStringList{"Hallo Welt"});
    EXPECT_EQ(realtime.messages("input_audio_buffer.commit").size(), 1);
}

TEST_F(MicrophoneDictationTest, WithoutAnInputDeviceTheStartFails)
{
    if (!qEnvironmentVariable("PULSE_SERVER").contains("nonexistent"))
        GTEST_SKIP() << "runs without a sound server only";
    auto controller = make();
    QSignalSpy failed(controller.get(), &RecordingController::startFailed);
    controller->startRecording(RecordingTrigger::userInitiated);
    ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return failed.count() > 0; }));
    EXPECT_FALSE(controller->isRecording());
    EXPECT_FALSE(controller->isStarting());
    ASSERT_EQ(notifications.posted.size(), 1);
    EXPECT_EQ(notifications.posted[0].body, "Mikrofon konnte nicht gestartet werden");
    // The service is reached only once speech is heard.
    EXPECT_EQ(chat.connectionsAccepted(), 0);
}

} // namespace

// Before anything asks Qt Multimedia for devices: a private server, unless the
// environment already points at none.
class PulseEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!qEnvironmentVariable("PULSE_SERVER").contains("nonexistent") && !server_.start())
            qputenv("PULSE_SERVER", "unix:/nonexistent/" + server_.reason().toUtf8().toBase64());
    }

private:
    PrivatePulseServer server_;
};

[[maybe_unused]] static auto* const pulseEnvironment = ::testing::AddGlobalTestEnvironment(new PulseEnvironment);

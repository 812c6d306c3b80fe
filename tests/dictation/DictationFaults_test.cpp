// Faults injected into the real WebSocket stand-in, one row each: every row must
// end idle with one notification that says what happened, leave the clipboard
// alone when it failed, lose no text, and let the next recording succeed.
#include "dictation/RecordingController.h"
#include "dictation/RealtimeTranscriber.h"
#include "settings/AppSettings.h"
#include "tests/support/DictationRig.h"
#include "tests/support/TableTests.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto kBufferDuration = 42ms;  // 2048 frames at 48 kHz
const QString kBefore = QStringLiteral("was on the clipboard before");

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

class FaultRig : public DictationRig {
public:
    FaultRig()
    {
        make();
        clipboard.setText(kBefore);
    }

    bool waitFor(const std::function<bool()>& pred) { return FakeRealtimeServer::waitFor(pred); }

    bool start()
    {
        controller->startRecording(RecordingTrigger::userInitiated);
        waitFor([&] { return !controller->isStarting(); });
        return controller->isRecording();
    }

    // Records buffers of speech level; stopping hands whatever is still queued to the service.
    void record(int buffers = 10)
    {
        for (int i = 0; i < buffers; ++i) {
            audio.deliver(0.2f);
            clock.advance(kBufferDuration);
            QCoreApplication::processEvents();
        }
    }

    // Lets frames in flight arrive when nothing is expected to happen.
    void settle() { FakeRealtimeServer::waitFor([] { return false; }, 150); }

    QStringList notificationsSince(qsizetype from) const
    {
        QStringList texts;
        for (qsizetype i = from; i < notifications.posted.size(); ++i)
            texts << notifications.posted[i].title + ": " + notifications.posted[i].body;
        return texts;
    }

    QString lastError() { return controller->realtimeTranscriber().lastErrorText(); }

    std::vector<std::unique_ptr<QTcpSocket>> heldSockets;  // upgrades that are never answered
};

struct FaultCase {
    const char* name;
    // Runs the recording with the fault; returns the notifications expected.
    std::function<QStringList(FaultRig&)> run;
    QStringList copied;  // what must reach the clipboard (nothing for a failure)
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const QString kError = QStringLiteral("Parlovox Error: ");
const QString kReady = QStringLiteral("Transcription Ready: ");

class DictationFaultsTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DictationFaultsTest, EndsIdleWithOneNotificationAndNoLostText)
{
    FaultRig rig;
    const FaultCase& c = GetParam();
    QSignalSpy startFailed(rig.controller.get(), &RecordingController::startFailed);
    const qsizetype clipboardBefore = rig.clipboard.history.size();

    const QStringList expected = c.run(rig);
    rig.settle();

    EXPECT_FALSE(rig.controller->isRecording());
    EXPECT_FALSE(rig.controller->isStarting());
    EXPECT_EQ(rig.notificationsSince(0), expected);
    EXPECT_EQ(rig.clipboard.history.mid(clipboardBefore), c.copied);
    if (c.copied.isEmpty())
        EXPECT_EQ(rig.clipboard.text(), kBefore);

    // The controller is not stuck: the next recording goes through.
    rig.realtime.script = FakeRealtimeServer::Script();
    rig.realtime.script.transcript = QStringLiteral("Nächster Versuch");
    rig.settings->setTranslateModeEnabled(false);
    const qsizetype notificationsBefore = rig.notifications.posted.size();
    QSignalSpy finished(&rig.controller->delivery(), &TranscriptDelivery::transcriptionFinished);
    ASSERT_TRUE(rig.start());
    rig.record();
    rig.controller->stopRecording();
    ASSERT_TRUE(rig.waitFor([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(rig.notificationsSince(notificationsBefore), QStringList{kReady + "Nächster Versuch"});
    EXPECT_EQ(rig.clipboard.text(), "Nächster Versuch");
}

// A recording whose finalization fails; returns once it has.
void recordAndFail(FaultRig& rig, const std::function<void()>& afterStop = {})
{
    QSignalSpy finished(&rig.controller->delivery(), &TranscriptDelivery::transcriptionFinished);
    ASSERT_TRUE(rig.start());
    rig.record();
    rig.controller->stopRecording();
    if (afterStop)
        afterStop();
    ASSERT_TRUE(rig.waitFor([&] { return finished.count() == 1; }));
    EXPECT_FALSE(finished.first().first().toBool());
}

const FaultCase kCases[] = {
    {"upgrade never answered",
     [](FaultRig& rig) {
         rig.chat.setUpgradeHandler([&rig](QTcpSocket* socket) { rig.heldSockets.emplace_back(socket); });
         rig.controller->startRecording(RecordingTrigger::userInitiated);
         EXPECT_TRUE(rig.waitFor([&] { return !rig.heldSockets.empty(); }));
         rig.clock.advance(59'999ms);
         rig.settle();
         EXPECT_TRUE(rig.controller->isStarting()) << "still within the handshake deadline";
         rig.clock.advance(1ms);
         EXPECT_FALSE(rig.controller->isStarting());
         rig.chat.setUpgradeHandler([&rig](QTcpSocket* socket) { rig.realtime.adoptConnection(socket); });
         return QStringList{kError + "Verbindung fehlgeschlagen: The service did not answer the connection within 60 s"};
     },
     {}},
    {"connection refused",
     [](FaultRig& rig) {
         rig.chat.setRefusing(true);
         EXPECT_FALSE(rig.start());
         EXPECT_TRUE(rig.chat.setRefusing(false));
         return QStringList{kError + "Verbindung fehlgeschlagen: Connection refused"};
     },
     {}},
    {"drop mid-stream",
     [](FaultRig& rig) {
         QSignalSpy finished(&rig.controller->delivery(), &TranscriptDelivery::transcriptionFinished);
         EXPECT_TRUE(rig.start());
         rig.record();
         rig.realtime.dropConnection();
         EXPECT_TRUE(rig.waitFor([&] { return !rig.controller->realtimeTranscriber().isConnected(); }));
         rig.controller->stopRecording();
         EXPECT_TRUE(rig.waitFor([&] { return finished.count() == 1; }));
         EXPECT_FALSE(rig.lastError().isEmpty());
         return QStringList{kError + "Transkription fehlgeschlagen: " + rig.lastError()};
     },
     {}},
    {"drop after commit",
     [](FaultRig& rig) {
         rig.realtime.script.dropOnCommit = true;
         recordAndFail(rig);
         EXPECT_FALSE(rig.lastError().isEmpty());
         return QStringList{kError + "Transkription fehlgeschlagen: " + rig.lastError()};
     },
     {}},
    {"transcription failed after commit",
     [](FaultRig& rig) {
         rig.realtime.script.commitFailed =
             json(R"({"type":"server_error","code":"transcription_failed","message":"Audio could not be transcribed"})");
         recordAndFail(rig);
         return QStringList{kError
                            + "Transkription fehlgeschlagen: OpenAI API error (Status: -2): Audio could not be transcribed"};
     },
     {}},
    {"error after commit",
     [](FaultRig& rig) {
         rig.realtime.script.commitError = json(R"({"type":"server_error","code":null,"message":"The server had an error"})");
         recordAndFail(rig);
         return QStringList{kError + "Transkription fehlgeschlagen: OpenAI API error (Status: -2): The server had an error"};
     },
     {}},
    {"no answer after commit",
     [](FaultRig& rig) {
         rig.realtime.script.answerCommit = false;
         recordAndFail(rig, [&rig] {
             EXPECT_TRUE(rig.waitFor([&] { return !rig.realtime.messages("input_audio_buffer.commit").isEmpty(); }));
             rig.clock.advance(29'999ms);
             rig.settle();
             EXPECT_TRUE(rig.notifications.posted.isEmpty()) << "still within the 30 s";
             rig.clock.advance(1ms);
         });
         return QStringList{kError + "Transkription fehlgeschlagen: No transcript arrived within 30 s after the commit"};
     },
     {}},
    {"translation output after 600 ms before session closed",
     [](FaultRig& rig) {
         rig.settings->setTranslateModeEnabled(true);
         rig.realtime.script.translationDeltas = {"Good ", "morning"};
         rig.realtime.script.answerClose = false;
         QSignalSpy finished(&rig.controller->delivery(), &TranscriptDelivery::transcriptionFinished);
         EXPECT_TRUE(rig.start());
         rig.record();
         rig.controller->stopRecording();
         EXPECT_TRUE(rig.waitFor([&] { return !rig.realtime.messages("session.close").isEmpty(); }));
         rig.clock.advance(600ms);
         rig.settle();
         rig.clock.advance(1000ms);
         EXPECT_EQ(finished.count(), 0) << "waits for session.closed";
         rig.realtime.sendEvent(json(R"({"type":"session.output_transcript.delta","delta":", everyone"})"));
         rig.realtime.sendEvent(json(R"({"type":"session.closed"})"));
         EXPECT_TRUE(rig.waitFor([&] { return finished.count() == 1; }));
         return QStringList{kReady + "Good morning, everyone"};
     },
     {"Good morning, everyone"}},
    {"second recording started at once after a stop",
     [](FaultRig& rig) {
         rig.realtime.script.answerCommit = false;
         QSignalSpy finished(&rig.controller->delivery(), &TranscriptDelivery::transcriptionFinished);
         EXPECT_TRUE(rig.start());
         rig.record();
         rig.controller->stopRecording();
         EXPECT_TRUE(rig.start()) << "the pending text does not hold up the next recording";
         EXPECT_TRUE(rig.waitFor([&] { return !rig.realtime.connections()[0].messages.isEmpty()
                                                && rig.realtime.connections().size() == 2; }));
         rig.realtime.script.answerCommit = true;
         rig.realtime.script.transcript = QStringLiteral("Zweite Aufnahme");
         rig.record();
         rig.controller->stopRecording();
         // The second text is there first; it waits for the first one.
         EXPECT_TRUE(rig.waitFor([&] { return rig.controller->realtimeTranscriber().liveText() == "Zweite Aufnahme"; }));
         rig.settle();
         EXPECT_EQ(finished.count(), 0);
         EXPECT_TRUE(rig.notifications.posted.isEmpty());
         EXPECT_FALSE(rig.realtime.connections()[0].disconnected) << "the first session is still waiting";
         rig.realtime.sendEventTo(0, json(R"({"type":"conversation.item.input_audio_transcription.completed",
                                             "item_id":"item_0","content_index":0,"transcript":"Erste Aufnahme"})"));
         EXPECT_TRUE(rig.waitFor([&] { return finished.count() == 2; }));
         EXPECT_EQ(rig.controller->delivery().transcriptionText(), "Zweite Aufnahme");
         return QStringList{kReady + "Erste Aufnahme", kReady + "Zweite Aufnahme"};
     },
     {"Erste Aufnahme", "Zweite Aufnahme"}},
};

INSTANTIATE_TEST_SUITE_P(Faults, DictationFaultsTest, ::testing::ValuesIn(kCases), CaseName());

} // namespace

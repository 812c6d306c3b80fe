// The wake-word controller's state table over the real engine and presence
// monitor, whose desktop services are fakes, and a fake recording controller;
// time moves only with the fake clock.
#include "wakeword/WakeWordController.h"

#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TableTests.h"
#include "tests/support/FakeDictationRecorder.h"
#include "tests/support/FakePresenceSources.h"
#include "tests/support/FakeSpeechRecognizer.h"
#include "wakeword/PresenceMonitor.h"
#include "wakeword/WakeWordEngine.h"
#include "wakeword/WakeWordServices.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using State = WakeWordController::State;
using Visual = WakeWordOverlayState::Visual;

namespace {

struct ControllerRig {
    ControllerRig()
    {
        WakeWordServices services{recognizers,
                                  [this] {
                                      auto input = std::make_unique<FakeAudioInput>();
                                      mic = input.get();
                                      return input;
                                  },
                                  clock, screenLock, idleTime};
        controller = std::make_unique<WakeWordController>(services);
        controller->attach(&recorder);
    }

    void enable(double idleTimeoutMinutes = 5.0)
    {
        controller->enable(QStringLiteral("Hey Vorni"), idleTimeoutMinutes, QStringLiteral("de-DE"));
    }
    // Runs the main-thread tasks queued so far, and those they queue.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    void sayWakePhrase()
    {
        if (recognizers.newest)
            recognizers.newest->say(QStringLiteral("hey vorni"));
    }

    FakeClock clock;
    FakeSpeechRecognizerFactory recognizers;
    FakeScreenLockSource screenLock;
    FakeIdleTimeSource idleTime;
    FakeAudioInput* mic = nullptr;  // owned by the engine
    FakeDictationRecorder recorder;
    std::unique_ptr<WakeWordController> controller;
};

enum class Event {
    enable,
    wakePhrase,     // the recognizer hears "hey vorni"
    advance,        // the clock moves by ms
    recordingOn,    // the recording controller publishes isRecording
    recordingOff,
    startFails,     // the recording controller reports a start that ended without a recording
    userAway,       // no input for 400 s, seen by the next 5 s poll
    userBack,
    lock,           // lock broadcast
    disable,
    settle,
};

struct Step {
    Event event;
    std::optional<State> expect;  // settle and check; none: the next step follows at once
    int ms = 0;
};

struct ControllerCase {
    std::string name;
    std::vector<Step> steps;
    std::vector<Visual> visuals;  // overlay visual changes, in order
    int wakeWordStarts = 0;
    bool micOpenAtEnd = false;    // the engine holds its microphone
};

void PrintTo(const ControllerCase& c, std::ostream* os) { *os << c.name; }

void run(ControllerRig& rig, const Step& step)
{
    switch (step.event) {
    case Event::enable:
        rig.enable();
        break;
    case Event::wakePhrase:
        rig.sayWakePhrase();
        break;
    case Event::advance:
        rig.clock.advance(std::chrono::milliseconds(step.ms));
        break;
    case Event::recordingOn:
        rig.recorder.setRecording(true);
        break;
    case Event::recordingOff:
        rig.recorder.setRecording(false);
        break;
    case Event::startFails:
        rig.recorder.failStart();
        break;
    case Event::userAway:
        rig.idleTime.seconds = 400;
        rig.clock.advance(PresenceMonitor::kPollInterval);
        break;
    case Event::userBack:
        rig.idleTime.seconds = 0;
        rig.clock.advance(PresenceMonitor::kPollInterval);
        break;
    case Event::lock:
        rig.screenLock.broadcast(true);
        break;
    case Event::disable:
        rig.controller->disable();
        break;
    case Event::settle:
        break;
    }
}

class WakeWordControllerTable : public ::testing::TestWithParam<ControllerCase> {};

TEST_P(WakeWordControllerTable, FollowsTheStateTable)
{
    const ControllerCase& c = GetParam();
    ControllerRig rig;
    QSignalSpy visuals(&rig.controller->overlay(), &WakeWordOverlayState::visualChanged);

    for (size_t i = 0; i < c.steps.size(); ++i) {
        run(rig, c.steps[i]);
        if (c.steps[i].expect) {
            ControllerRig::settle();
            EXPECT_EQ(WakeWordController::rawValue(rig.controller->state()),
                      WakeWordController::rawValue(*c.steps[i].expect))
                << "after step " << i;
        }
    }
    ControllerRig::settle();

    std::vector<Visual> seen;
    for (const QList<QVariant>& args : visuals)
        seen.push_back(args.first().value<Visual>());
    EXPECT_EQ(seen, c.visuals);
    EXPECT_EQ(rig.recorder.wakeWordStarts, c.wakeWordStarts);
    ASSERT_NE(rig.mic, nullptr);
    EXPECT_EQ(rig.mic->isRunning(), c.micOpenAtEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WakeWordControllerTable,
    ::testing::Values(
        ControllerCase{"wake_phrase_runs_a_hands_free_recording",
                       {{Event::enable, State::listening},
                        {Event::wakePhrase, State::detected},
                        {Event::advance, State::detected, 349},
                        {Event::advance, State::capturing, 1},
                        {Event::recordingOn, State::capturing},
                        {Event::recordingOff, State::processing},
                        {Event::advance, State::processing, 1199},
                        {Event::advance, State::listening, 1}},
                       {Visual::detected, Visual::capturing, Visual::processing, Visual::hidden},
                       1,
                       true},
        ControllerCase{"recording_that_fails_to_start_ends_the_capture",
                       {{Event::enable, State::listening},
                        {Event::wakePhrase, State::detected},
                        {Event::advance, State::capturing, 350},
                        {Event::startFails, State::processing},
                        {Event::advance, State::processing, 1199},
                        {Event::advance, State::listening, 1}},
                       {Visual::detected, Visual::capturing, Visual::processing, Visual::hidden},
                       1,
                       true},
        ControllerCase{"recording_that_never_starts_is_given_up_after_the_bound",
                       {{Event::enable, State::listening},
                        {Event::wakePhrase, State::detected},
                        {Event::advance, State::capturing, 350},
                        {Event::advance, State::capturing, 9999},
                        {Event::advance, State::processing, 1},
                        {Event::advance, State::listening, 1200},
                        {Event::wakePhrase, State::detected}},
                       {Visual::detected, Visual::capturing, Visual::processing, Visual::hidden, Visual::detected},
                       1,
                       false},
        ControllerCase{"recording_that_started_is_not_cut_by_the_bound",
                       {{Event::enable, State::listening},
                        {Event::wakePhrase, State::detected},
                        {Event::advance, State::capturing, 350},
                        {Event::recordingOn, State::capturing},
                        {Event::advance, State::capturing, 60000},
                        {Event::recordingOff, State::processing},
                        {Event::advance, State::listening, 1200}},
                       {Visual::detected, Visual::capturing, Visual::processing, Visual::hidden},
                       1,
                       true},
        // The user's own recording began during the flash, so the wake-word request is refused.
        ControllerCase{"refused_start_follows_the_running_recording",
                       {{Event::enable, State::listening},
                        {Event::wakePhrase, State::detected},
                        {Event::recordingOn, State::detected},
                        {Event::advance, State::capturing, 350},
                        {Event::startFails, State::capturing},
                        {Event::advance, State::capturing, 30000},
                        {Event::recordingOff, State::processing},
                        {Event::advance, State::listening, 1200}},
                       {Visual::detected, Visual::capturing, Visual::processing, Visual::hidden},
                       1,
                       true},
        ControllerCase{"failed_start_of_a_recording_of_the_user_while_listening_changes_nothing",
                       {{Event::enable, State::listening}, {Event::startFails, State::listening}},
                       {},
                       0,
                       true},
        ControllerCase{"wake_phrase_reported_after_the_user_left_is_ignored",
                       {{Event::enable, State::listening}, {Event::wakePhrase}, {Event::lock, State::idle}},
                       {},
                       0,
                       false},
        ControllerCase{"wake_phrase_reported_while_processing_is_ignored",
                       {{Event::enable, State::listening},
                        {Event::recordingOn},
                        {Event::recordingOff},
                        {Event::wakePhrase},
                        {Event::settle, State::processing},
                        {Event::advance, State::listening, 1200}},
                       {Visual::processing, Visual::hidden},
                       0,
                       true},
        ControllerCase{"disable_during_the_flash_starts_no_recording",
                       {{Event::enable, State::listening},
                        {Event::wakePhrase, State::detected},
                        {Event::advance, State::detected, 200},
                        {Event::disable, State::disabled},
                        {Event::advance, State::disabled, 500}},
                       {Visual::detected, Visual::hidden},
                       0,
                       false},
        ControllerCase{"user_recording_while_listening_shows_only_processing",
                       {{Event::enable, State::listening},
                        {Event::recordingOn, State::capturing},
                        {Event::recordingOff, State::processing},
                        {Event::advance, State::processing, 1199},
                        {Event::advance, State::listening, 1}},
                       {Visual::processing, Visual::hidden},
                       0,
                       true},
        ControllerCase{"lock_during_capture_waits_until_listening_again",
                       {{Event::enable, State::listening},
                        {Event::wakePhrase, State::detected},
                        {Event::lock, State::detected},
                        {Event::advance, State::capturing, 350},
                        {Event::lock, State::capturing},
                        {Event::recordingOn, State::capturing},
                        {Event::recordingOff, State::processing},
                        {Event::advance, State::listening, 1200},
                        {Event::lock, State::idle}},
                       {Visual::detected, Visual::capturing, Visual::processing, Visual::hidden},
                       1,
                       false},
        ControllerCase{"disable_while_processing_never_resumes",
                       {{Event::enable, State::listening},
                        {Event::recordingOn, State::capturing},
                        {Event::recordingOff, State::processing},
                        {Event::disable, State::disabled},
                        {Event::advance, State::disabled, 1200}},
                       {Visual::processing, Visual::hidden},
                       0,
                       false},
        ControllerCase{"user_away_pauses_and_return_resumes",
                       {{Event::enable, State::listening},
                        {Event::userAway, State::idle},
                        {Event::wakePhrase, State::idle},
                        {Event::userBack, State::listening}},
                       {},
                       0,
                       true}),
    CaseName());

TEST(WakeWordController, EnableLogsAndConfiguresTheEngineAndMonitor)
{
    ControllerRig rig;
    rig.idleTime.seconds = 301;  // away for longer than 5 minutes
    LogCapture log;
    rig.enable(5.0);
    ControllerRig::settle();

    EXPECT_EQ(rig.controller->state(), State::idle);
    EXPECT_EQ(log.matching("[WAKE-CTL]"),
              (QStringList{"[WAKE-CTL] enable(wakeWord=\"Hey Vorni\" idleTimeout=5.0min locale=de-DE)",
                           "[WAKE-CTL] reconcile: still .disabled, skipping",
                           "[WAKE-CTL] permission granted=true",
                           QString::fromUtf8("[WAKE-CTL] reconcile → idle, pausing")}));
    EXPECT_EQ(rig.controller->engine().wakeWord(), "hey vorni");
    EXPECT_EQ(rig.controller->engine().localeIdentifier(), "de-DE");
    EXPECT_EQ(rig.recognizers.createdFor.last(), "de-DE");
    EXPECT_EQ(rig.controller->presence().idleTimeoutMinutes(), 5.0);
    EXPECT_TRUE(rig.screenLock.isObserving());
    EXPECT_EQ(rig.clock.activeTimers(), 1) << "the presence poll";

    // A fractional time-out prints as it is; the user coming back starts listening.
    rig.idleTime.seconds = 0;
    rig.enable(2.5);
    ControllerRig::settle();
    EXPECT_TRUE(log.contains("idleTimeout=2.5min"));
    EXPECT_EQ(rig.controller->state(), State::listening);
    EXPECT_TRUE(log.contains(QString::fromUtf8("[WAKE-CTL] reconcile → present, starting listening")));
}

TEST(WakeWordController, DisableStopsThePresenceMonitor)
{
    ControllerRig rig;
    rig.enable();
    ControllerRig::settle();
    EXPECT_TRUE(rig.screenLock.isObserving());
    rig.controller->disable();
    EXPECT_FALSE(rig.screenLock.isObserving());
    EXPECT_EQ(rig.clock.activeTimers(), 0);
}

TEST(WakeWordController, ResumeReopensTheMicrophoneAndTheRecognition)
{
    ControllerRig rig;
    rig.enable();
    ControllerRig::settle();
    FakeSpeechRecognizer* recognizer = rig.recognizers.newest;
    ASSERT_NE(recognizer, nullptr);
    rig.sayWakePhrase();
    ControllerRig::settle();
    EXPECT_FALSE(rig.mic->isRunning()) << "the microphone is free before the recording starts";
    EXPECT_EQ(recognizer->liveTaskCount(), 0);

    LogCapture log;
    rig.clock.advance(350ms);
    rig.recorder.setRecording(true);
    ControllerRig::settle();
    rig.recorder.setRecording(false);
    ControllerRig::settle();
    rig.clock.advance(1200ms);
    ControllerRig::settle();
    EXPECT_TRUE(log.contains("[WAKE] Resuming after capture"));
    EXPECT_TRUE(rig.mic->isRunning());
    EXPECT_EQ(recognizer->liveTaskCount(), 1);
    EXPECT_TRUE(rig.controller->engine().isListening());

    // Listening again for real: the next phrase (after the debounce) is heard.
    rig.clock.advance(2s);
    rig.sayWakePhrase();
    ControllerRig::settle();
    EXPECT_EQ(rig.controller->state(), State::detected);
}

TEST(WakeWordController, OverlayFollowsCountdownAndLiveTextInEveryState)
{
    ControllerRig rig;
    WakeWordOverlayState& overlay = rig.controller->overlay();
    rig.recorder.setCountdown(2.3);
    rig.recorder.setLiveText("hallo");
    EXPECT_EQ(overlay.countdown(), 2.3);
    EXPECT_EQ(overlay.liveText(), "hallo");

    // A recorder attached later hands over its current values, and the old one is let go.
    FakeDictationRecorder other;
    other.setLiveText("neu");
    rig.controller->attach(&other);
    EXPECT_EQ(overlay.liveText(), "neu");
    EXPECT_EQ(overlay.countdown(), 0.0);
    rig.recorder.setLiveText("alt");
    EXPECT_EQ(overlay.liveText(), "neu");
}

TEST(WakeWordController, RecordingControllerGoneLeavesTheControllerCapturing)
{
    ControllerRig rig;
    auto recorder = std::make_unique<FakeDictationRecorder>();
    rig.controller->attach(recorder.get());
    rig.enable();
    ControllerRig::settle();
    rig.sayWakePhrase();
    ControllerRig::settle();
    recorder.reset();
    rig.clock.advance(350ms);
    ControllerRig::settle();
    EXPECT_EQ(rig.controller->state(), State::capturing);
    EXPECT_EQ(rig.controller->overlay().visual(), Visual::capturing);
    rig.controller->disable();
    EXPECT_EQ(rig.controller->overlay().visual(), Visual::hidden);
}

} // namespace

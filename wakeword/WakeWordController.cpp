#include "wakeword/WakeWordController.h"

#include "platform/AudioInput.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "wakeword/DictationRecorder.h"
#include "wakeword/PresenceMonitor.h"
#include "wakeword/WakeWordEngine.h"
#include "wakeword/WakeWordServices.h"

namespace {

// A number as a floating-point value prints by default: shortest form, with a
// fraction always shown (5 prints as 5.0).
QString decimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString WakeWordController::rawValue(State state)
{
    switch (state) {
    case State::disabled:
        return QStringLiteral("disabled");
    case State::idle:
        return QStringLiteral("idle");
    case State::listening:
        return QStringLiteral("listening");
    case State::detected:
        return QStringLiteral("detected");
    case State::capturing:
        return QStringLiteral("capturing");
    case State::processing:
        return QStringLiteral("processing");
    }
    return {};
}

WakeWordController::WakeWordController(const WakeWordServices& services, QObject* parent)
    : QObject(parent)
    , clock_(services.clock)
    , engine_(std::make_unique<WakeWordEngine>(services.recognizers, services.createAudioInput(), services.clock))
    , presence_(std::make_unique<PresenceMonitor>(services.screenLock, services.idleTime, services.clock))
{
}

WakeWordController::~WakeWordController()
{
    // The timers go first: nothing deferred may run into a half-destroyed controller.
    flashTimer_.reset();
    resumeTimer_.reset();
    captureStartTimer_.reset();
    presence_->setOnStateChange(nullptr);
    engine_->setOnWakeWordDetected(nullptr);
}

void WakeWordController::attach(DictationRecorder* recorder)
{
    recorder_ = recorder;
    QPointer<WakeWordController> self(this);
    // The engine reports from inside its recognition callback; the handler
    // pauses the engine, so it runs as a task of its own.
    engine_->setOnWakeWordDetected([self] {
        QMetaObject::invokeMethod(
            self, [self] {
                if (self)
                    self->handleDetection();
            },
            Qt::QueuedConnection);
    });
    presence_->setOnStateChange([self](PresenceMonitor::State) {
        if (self)
            self->reconcile();
    });
    observeRecorder();
}

void WakeWordController::observeRecorder()
{
    disconnect(recordingObserver_);
    disconnect(startFailedObserver_);
    disconnect(countdownObserver_);
    disconnect(liveTextObserver_);
    lastIsRecording_.reset();
    if (!recorder_)
        return;

    QPointer<WakeWordController> self(this);
    auto deliverRecording = [self] {
        if (!self || !self->recorder_)
            return;
        const bool value = self->recorder_->isRecording();
        if (self->lastIsRecording_ == value)
            return;
        self->lastIsRecording_ = value;
        QMetaObject::invokeMethod(
            self, [self, value] {
                if (self)
                    self->handleRecording(value);
            },
            Qt::QueuedConnection);
    };
    recordingObserver_ = connect(recorder_, &DictationRecorder::isRecordingChanged, this, deliverRecording);
    // Queued like the recording changes: the failure may be reported from inside the start call.
    startFailedObserver_ = connect(recorder_, &DictationRecorder::startFailed, this, &WakeWordController::handleStartFailed,
                                   Qt::QueuedConnection);
    countdownObserver_ = connect(recorder_, &DictationRecorder::silenceCountdownSecondsChanged, this,
                                 [this] { overlay_.setCountdown(recorder_->silenceCountdownSeconds()); });
    liveTextObserver_ = connect(recorder_, &DictationRecorder::liveTextChanged, this,
                                [this] { overlay_.setLiveText(recorder_->liveText()); });
    // A subscription starts with the current values.
    deliverRecording();
    overlay_.setCountdown(recorder_->silenceCountdownSeconds());
    overlay_.setLiveText(recorder_->liveText());
}

void WakeWordController::enable(const QString& wakeWord, double idleTimeoutMinutes, const QString& locale)
{
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE-CTL] enable(wakeWord=\"%1\" idleTimeout=%2min locale=%3)")
                  .arg(wakeWord, decimal(idleTimeoutMinutes), locale);
    engine_->setWakeWord(engine_->normalizeWakeWord(wakeWord));
    engine_->setLocaleIdentifier(locale);
    engine_->reloadRecognizer();

    presence_->setIdleTimeoutMinutes(idleTimeoutMinutes);
    presence_->startLockObservers();
    presence_->startPolling();
    presence_->evaluate(true);

    // Recognition runs on this machine and needs no permission.
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE-CTL] permission granted=true");
    setState(State::idle);
    reconcile();
}

void WakeWordController::disable()
{
    engine_->stop();
    presence_->stop();
    hideOverlay();
    setState(State::disabled);
}

void WakeWordController::reconcile()
{
    switch (state_) {
    case State::disabled:
        qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE-CTL] reconcile: still .disabled, skipping");
        return;
    case State::capturing:
    case State::processing:
    case State::detected:
        // A capture in progress is never interrupted by a presence change.
        return;
    case State::idle:
    case State::listening:
        break;
    }
    const PresenceMonitor::State presence = presence_->state();
    if (presence != PresenceMonitor::State::present) {
        qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE-CTL] reconcile → %1, pausing").arg(PresenceMonitor::rawValue(presence));
        engine_->stop();
        setState(State::idle);
        hideOverlay();
        return;
    }
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE-CTL] reconcile → present, starting listening");
    if (state_ != State::listening) {
        // Entered also when the start failed: the engine's errorMessage and log say why.
        engine_->start();
        setState(State::listening);
        hideOverlay();
    }
}

void WakeWordController::handleDetection()
{
    if (state_ != State::listening)
        return;
    setState(State::detected);
    overlay_.show(WakeWordOverlayState::Visual::detected);
    // The microphone is released before the recording controller opens it.
    engine_->pauseForCapture();
    QPointer<WakeWordController> self(this);
    flashTimer_ = clock_.singleShot(kDetectionFlashDelay, [self] {
        if (self)
            self->finishDetectionFlash();
    });
}

void WakeWordController::finishDetectionFlash()
{
    if (state_ != State::detected)
        return;
    setState(State::capturing);
    overlay_.show(WakeWordOverlayState::Visual::capturing);
    // Whatever becomes of the request, the microphone is not left paused for good.
    QPointer<WakeWordController> self(this);
    captureStartTimer_ = clock_.singleShot(kCaptureStartTimeout, [self] {
        if (self)
            self->captureStartTimedOut();
    });
    if (recorder_)
        recorder_->startWakeWordRecording();
}

void WakeWordController::handleRecording(bool isRecording)
{
    if (isRecording) {
        // A recording the user started while listening: the overlay stays hidden.
        if (state_ == State::listening) {
            engine_->pauseForCapture();
            setState(State::capturing);
        }
        // The recording began; it ends with isRecording turning false.
        captureStartTimer_.reset();
        return;
    }
    if (state_ != State::capturing && state_ != State::detected)
        return;
    endCapture();
}

void WakeWordController::handleStartFailed()
{
    // A refused request while another recording runs: that recording's end is followed instead.
    if (state_ != State::capturing || (recorder_ && recorder_->isRecording()))
        return;
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE-CTL] recording did not start");
    endCapture();
}

void WakeWordController::captureStartTimedOut()
{
    if (state_ != State::capturing || (recorder_ && recorder_->isRecording()))
        return;
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE-CTL] recording did not start within %1 s").arg(kCaptureStartTimeout.count() / 1000);
    endCapture();
}

// Like the end of a recording: the processing phase, then listening after the usual delay.
void WakeWordController::endCapture()
{
    setState(State::processing);
    overlay_.show(WakeWordOverlayState::Visual::processing);
    QPointer<WakeWordController> self(this);
    resumeTimer_ = clock_.singleShot(kResumeDelay, [self] {
        if (self)
            self->resumeAfterCapture();
    });
}

void WakeWordController::resumeAfterCapture()
{
    if (state_ != State::processing)
        return;
    hideOverlay();
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] Resuming after capture");
    // The engine still counts as listening from before the pause.
    engine_->beginAudioEngine();
    engine_->startRecognitionTask();
    engine_->scheduleRestartTimer();
    setState(State::listening);
}

void WakeWordController::hideOverlay() { overlay_.hide(); }

void WakeWordController::setState(State state)
{
    if (state_ == state)
        return;
    if (state != State::capturing)
        captureStartTimer_.reset();
    state_ = state;
    emit stateChanged(state);
}


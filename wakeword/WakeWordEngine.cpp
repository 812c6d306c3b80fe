#include "wakeword/WakeWordEngine.h"

#include "common/ChangeNotify.h"
#include "platform/AudioInput.h"
#include "wakeword/AudioBacklog.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "settings/WakePhrase.h"

#include <QPointer>

namespace {

QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString describe(const std::optional<AudioFormat>& format)
{
    if (!format)
        return QStringLiteral("<no input device>");
    return QStringLiteral("%1 Hz, %2 ch, 32-bit float").arg(format->sampleRate).arg(format->channelCount);
}

} // namespace

WakeWordEngine::WakeWordEngine(SpeechRecognizerFactory& recognizers, std::unique_ptr<AudioInput> audioInput,
                               Clock& clock, QLocale userLocale, QObject* parent)
    : QObject(parent)
    , recognizers_(recognizers)
    , audioInput_(std::move(audioInput))
    , clock_(clock)
    , matcher_(std::move(userLocale))
    , tap_(std::make_shared<TapState>())
{
    speechRecognizer_ = recognizers_.createRecognizer(locale_);
    wakeWord_ = matcher_.normalize(WakePhrase::defaultPhrase);
}

WakeWordEngine::~WakeWordEngine()
{
    // The tap may still run until the input stops; the task must not call back.
    restartTimer_.reset();
    if (recognitionTask_)
        recognitionTask_->cancel();
    audioInput_->stop();
}

void WakeWordEngine::start()
{
    if (isListening_) {
        qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] start() called but already listening, ignoring");
        return;
    }
    // Recognition needs no permission here: the status logged is always "authorized" (3).
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] start() — locale=%1 wakeWord=%2 auth=3").arg(locale_, quoted(wakeWord_));
    if (!speechRecognizer_) {
        setErrorMessage(QStringLiteral("Spracherkennung für %1 nicht verfügbar").arg(locale_));
        qCWarning(lcWakeWord).noquote() << QStringLiteral("[WAKE] ✗ No recognizer for locale %1").arg(locale_);
        return;
    }
    const bool available = speechRecognizer_->isAvailable();
    const bool onDevice = speechRecognizer_->supportsOnDeviceRecognition();
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] recognizer.isAvailable=%1 supportsOnDevice=%2").arg(yesNo(available), yesNo(onDevice));
    if (!available) {
        setErrorMessage(QStringLiteral("Spracherkennung gerade nicht verfügbar — Modell ggf. noch nicht geladen"));
        qCWarning(lcWakeWord).noquote() << QStringLiteral("[WAKE] ✗ Recognizer not available right now (model loading? offline?)");
        return;
    }
    if (!onDevice) {
        qCWarning(lcWakeWord).noquote() << QStringLiteral("[WAKE] ⚠️  On-device de-DE Modell nicht installiert — wir fallen auf Cloud zurück");
        qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE]    Lade es: Systemeinstellungen → Tastatur → Diktat → Sprachen → Deutsch (download)");
    }
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] ✓ Starting engine, listening for %1…").arg(quoted(wakeWord_));
    beginAudioEngine();
    startRecognitionTask();
    scheduleRestartTimer();
    setListening(true);
    setErrorMessage(QString());
}

void WakeWordEngine::beginAudioEngine()
{
    if (audioRunning_) {
        qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] beginAudioEngine: already running");
        return;
    }
    const std::optional<AudioFormat> format = audioInput_->inputFormat(QString());
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] beginAudioEngine: format=%1").arg(describe(format));
    audioInput_->stop();
    tap_->bufferCount = 0;
    // Audio that comes before the first request (the input may start delivering
    // at once) or between two requests waits for the next one, so nothing heard
    // is skipped and the same recording always gives the same result.
    const qsizetype backlogFrames = qsizetype(format ? format->sampleRate : 48000) * kBacklogSeconds;
    auto onBuffer = [tap = tap_, backlog = AudioBacklog(backlogFrames)](const AudioBuffer& buffer) mutable {
        const std::shared_ptr<SpeechRecognitionRequest> request = tap->request.load();
        if (request) {
            backlog.drain([&](const AudioBuffer& held) { request->append(held); });
            request->append(buffer);
        } else {
            backlog.keep(buffer);
        }
        const int count = ++tap->bufferCount;
        if (count % kProgressEvery == 0)
            qCDebug(lcWakeWord).noquote() << QStringLiteral("[WAKE] · audio buffers: %1 (recognition request attached: %2)")
                          .arg(count)
                          .arg(yesNo(request != nullptr));
    };
    QString error;
    if (audioInput_->start(QString(), kTapFrames, std::move(onBuffer), &error)) {
        audioRunning_ = true;
        qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] ✓ Audio engine started");
    } else {
        setErrorMessage(QStringLiteral("Audio Engine Start fehlgeschlagen: %1").arg(error));
        qCWarning(lcWakeWord).noquote() << QStringLiteral("[WAKE] ✗ Audio engine failed to start: %1").arg(error);
    }
}

void WakeWordEngine::startRecognitionTask()
{
    if (!speechRecognizer_) {
        qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] startRecognitionTask: no recognizer");
        return;
    }
    if (recognitionTask_) {
        recognitionTask_->cancel();
        recognitionTask_.reset();
    }
    SpeechRecognizer::RequestOptions options;
    options.shouldReportPartialResults = true;
    options.requiresOnDeviceRecognition = speechRecognizer_->supportsOnDeviceRecognition();
    // A recognizer that spots phrases listens for exactly the variants the match accepts.
    options.contextualStrings = matcher_.candidates(wakeWord_);
    std::shared_ptr<SpeechRecognitionRequest> request = speechRecognizer_->createRequest(options);
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] ✓ Recognition task started (onDevice=%1)").arg(yesNo(options.requiresOnDeviceRecognition));
    recognitionTask_ = speechRecognizer_->startTask(
        request, [self = QPointer<WakeWordEngine>(this)](const auto& result, const auto& error) {
            if (self)
                self->handle(result, error);
        });
    // Only a running task takes audio; until then the tap keeps it.
    tap_->request.store(request);
}

void WakeWordEngine::handle(const std::optional<SpeechRecognitionResult>& result,
                            const std::optional<SpeechRecognitionError>& error)
{
    if (result) {
        const QString& transcript = result->transcript;
        setLastPartial(transcript);
        if (transcript != lastLoggedPartial_) {
            lastLoggedPartial_ = transcript;
            qCDebug(lcWakeWord).noquote() << QStringLiteral("[WAKE] ⟳ partial: %1").arg(quoted(transcript.right(80)));
        }
        checkForMatch(transcript);
    }
    if (error) {
        // Routine ends of a task, not failures.
        if (error->code == SpeechRecognitionErrorCode::cancelled ||
            error->code == SpeechRecognitionErrorCode::noSpeechDetected)
            return;
        qCWarning(lcWakeWord).noquote() << QStringLiteral("[WAKE] ⚠️  recognition error %1: %2").arg(error->code).arg(error->description);
    }
}

void WakeWordEngine::checkForMatch(const QString& transcript)
{
    const std::optional<QString> candidate = matcher_.firstMatch(wakeWord_, transcript);
    if (!candidate)
        return;
    const auto now = clock_.steadyNow();
    if (lastDetectionAt_ && now - *lastDetectionAt_ < kDetectionDebounce)
        return;
    lastDetectionAt_ = now;
    lastMatchedCandidate_ = *candidate;
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] ✦ MATCH on %1 in: %2").arg(quoted(*candidate), quoted(transcript.right(60)));
    if (onWakeWordDetected_)
        onWakeWordDetected_();
}

void WakeWordEngine::scheduleRestartTimer()
{
    restartTimer_ = clock_.createTimer();
    restartTimer_->start(kRestartInterval, true, [self = QPointer<WakeWordEngine>(this)] {
        if (self && self->isListening_) {
            self->stopRecognitionTask();
            self->startRecognitionTask();
        }
    });
}

void WakeWordEngine::stopRecognitionTask()
{
    if (std::shared_ptr<SpeechRecognitionRequest> request = tap_->request.exchange(nullptr))
        request->endAudio();
    if (recognitionTask_) {
        recognitionTask_->cancel();
        recognitionTask_.reset();
    }
    setLastPartial(QString());
}

void WakeWordEngine::stopAudioEngine()
{
    // Stopping the input also removes the tap: no buffer arrives after this.
    audioInput_->stop();
    audioRunning_ = false;
}

void WakeWordEngine::stop()
{
    if (!isListening_)
        return;
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] Stopping wake-word engine");
    restartTimer_.reset();
    stopRecognitionTask();
    stopAudioEngine();
    setListening(false);
    setLastPartial(QString());
}

void WakeWordEngine::pauseForCapture()
{
    qCInfo(lcWakeWord).noquote() << QStringLiteral("[WAKE] Pausing for capture phase");
    restartTimer_.reset();
    stopRecognitionTask();
    stopAudioEngine();
}

void WakeWordEngine::reloadRecognizer()
{
    const bool wasListening = isListening_;
    if (wasListening)
        stop();
    speechRecognizer_ = recognizers_.createRecognizer(locale_);
    if (wasListening)
        start();
}

void WakeWordEngine::setListening(bool listening)
{
    changeAndNotify(this, isListening_, listening, &WakeWordEngine::isListeningChanged, listening);
}

void WakeWordEngine::setLastPartial(const QString& text)
{
    changeAndNotify(this, lastPartial_, text, &WakeWordEngine::lastPartialChanged, text);
}

void WakeWordEngine::setErrorMessage(const QString& text)
{
    if (errorMessage_ == text && errorMessage_.isNull() == text.isNull())
        return;
    errorMessage_ = text;
    emit errorMessageChanged(text);
}

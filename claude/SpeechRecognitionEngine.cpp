#include "claude/SpeechRecognitionEngine.h"

#include "common/ChangeNotify.h"
#include "platform/AudioInput.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <QPointer>

namespace {

QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The recognizers report their own codes; these two are routine ends of a task.
bool isIgnored(int code)
{
    return code == SpeechRecognitionErrorCode::cancelled || code == SpeechRecognitionErrorCode::noSpeechDetected;
}

const QString kErrorDomain = QStringLiteral("parlovox.speech");

} // namespace

SpeechRecognitionEngine::SpeechRecognitionEngine(SpeechRecognizerFactory& recognizers,
                                                 AudioInputFactory createAudioInput, Clock& clock, QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , createAudioInput_(std::move(createAudioInput))
{
    speechRecognizer_ = recognizers.createRecognizer(locale_);
    isAvailable_ = speechRecognizer_ && speechRecognizer_->isAvailable();
}

SpeechRecognitionEngine::~SpeechRecognitionEngine()
{
    // The input stops before the request and task go: no tap runs afterwards.
    if (audioEngine_)
        audioEngine_->stop();
    if (recognitionTask_)
        recognitionTask_->cancel();
}

void SpeechRecognitionEngine::startListening()
{
    if (isListening_ || isStopping_) {
        qCInfo(lcClaude).noquote() << QStringLiteral("[SPEECH] startListening blocked: isListening=%1 isStopping=%2")
                      .arg(yesNo(isListening_), yesNo(isStopping_));
        return;
    }
    if (!speechRecognizer_ || !speechRecognizer_->isAvailable()) {
        setErrorMessage(QStringLiteral("Spracherkennung nicht verfügbar"));
        qCInfo(lcClaude).noquote() << QStringLiteral("[SPEECH] Speech recognizer not available");
        return;
    }
    qCInfo(lcClaude).noquote() << QStringLiteral("[SPEECH] Starting speech recognition...");
    if (recognitionTask_) {
        recognitionTask_->cancel();
        recognitionTask_.reset();
    }

    SpeechRecognizer::RequestOptions options;
    options.shouldReportPartialResults = true;
    options.requiresOnDeviceRecognition = true;
    std::shared_ptr<SpeechRecognitionRequest> request = speechRecognizer_->createRequest(options);

    std::unique_ptr<AudioInput> engine = createAudioInput_ ? createAudioInput_() : nullptr;
    QString error = QStringLiteral("no audio input");
    // The tap holds this run's request itself.
    auto tap = [request](const AudioBuffer& buffer) { request->append(buffer); };
    if (!engine || !engine->start(QString(), kTapFrames, std::move(tap), &error)) {
        setErrorMessage(QStringLiteral("Audio Engine Start fehlgeschlagen: ") + error);
        qCWarning(lcClaude).noquote() << QStringLiteral("[SPEECH] Audio engine start failed: ") + error;
        if (engine)
            engine->stop();
        return;
    }

    audioEngine_ = std::move(engine);
    recognitionRequest_ = request;
    awaitingFinalText_ = false;
    setRecognizedText(QString());
    setListening(true);
    setErrorMessage(QString());

    recognitionTask_ = speechRecognizer_->startTask(
        request, [self = QPointer<SpeechRecognitionEngine>(this)](const auto& result, const auto& error) {
            if (self)
                self->handle(result, error);
        });
    qCInfo(lcClaude).noquote() << QStringLiteral("[SPEECH] Listening started successfully (waiting for speech...)");
}

void SpeechRecognitionEngine::handle(const std::optional<SpeechRecognitionResult>& result,
                                     const std::optional<SpeechRecognitionError>& error)
{
    if (!isListening_ || isStopping_)
        return;
    if (result) {
        setRecognizedText(result->transcript);
        qCDebug(lcClaude).noquote() << QStringLiteral("[SPEECH] Partial: ") + recognizedText_.left(kLogChars);
        restartSilenceTimer();
        if (result->isFinal) {
            qCInfo(lcClaude).noquote() << QStringLiteral("[SPEECH] Final result: ") + recognizedText_.left(kLogChars);
            finish();
        }
    }
    if (error) {
        qCWarning(lcClaude).noquote() << QStringLiteral("[SPEECH] Error: code=%1 domain=%2 desc=%3")
                      .arg(error->code)
                      .arg(kErrorDomain, error->description);
        if (isIgnored(error->code)) {
            qCWarning(lcClaude).noquote() << QStringLiteral("[SPEECH] Ignored error code %1").arg(error->code);
            return;
        }
        setErrorMessage(error->description);
        if (isListening_)
            stopListening();
    }
}

void SpeechRecognitionEngine::restartSilenceTimer()
{
    silenceTimer_ = clock_.createTimer();
    silenceTimer_->start(kSilenceThreshold, false, [self = QPointer<SpeechRecognitionEngine>(this)] {
        if (self)
            self->finish();
    });
}

void SpeechRecognitionEngine::finish()
{
    if (!isListening_ || isStopping_)
        return;
    // The service has no text before its audio ends: end it and wait, bounded, for the final text.
    if (!awaitingFinalText_ && speechRecognizer_ && !speechRecognizer_->supportsOnDeviceRecognition()) {
        awaitingFinalText_ = true;
        qCInfo(lcClaude).noquote() << QStringLiteral("[SPEECH] Waiting for the service's final text...");
        silenceTimer_.reset();
        endAudio();
        finishWaitTimer_ = clock_.singleShot(kServiceFinishWait, [self = QPointer<SpeechRecognitionEngine>(this)] {
            if (!self)
                return;
            qCInfo(lcClaude).noquote() << QStringLiteral("[SPEECH] No final text from the service in time");
            self->setErrorMessage(QStringLiteral("Keine Antwort vom Transkriptionsdienst"));
            self->finish();
        });
        return;
    }
    const QString text = recognizedText_.trimmed();
    qCInfo(lcClaude).noquote() << QStringLiteral("[SPEECH] Finishing recognition with text: '%1'").arg(text.left(kLogChars));
    stopListening();
    if (!text.isEmpty() && onResult_)
        onResult_(text);
}

void SpeechRecognitionEngine::endAudio()
{
    if (audioEngine_) {
        audioEngine_->stop();
        audioEngine_.reset();
    }
    if (recognitionRequest_) {
        recognitionRequest_->endAudio();
        recognitionRequest_.reset();
    }
}

void SpeechRecognitionEngine::stopListening()
{
    if (isStopping_)
        return;
    isStopping_ = true;
    qCInfo(lcClaude).noquote() << QStringLiteral("[SPEECH] Stopping speech recognition...");
    silenceTimer_.reset();
    finishWaitTimer_.reset();
    endAudio();
    if (recognitionTask_) {
        recognitionTask_->cancel();
        recognitionTask_.reset();
    }
    awaitingFinalText_ = false;
    setListening(false);
    cooldownTimer_ = clock_.singleShot(kStopCooldown, [self = QPointer<SpeechRecognitionEngine>(this)] {
        if (!self)
            return;
        self->isStopping_ = false;
        qCInfo(lcClaude).noquote() << QStringLiteral("[SPEECH] Ready for next recognition");
    });
}

void SpeechRecognitionEngine::setListening(bool listening)
{
    changeAndNotify(this, isListening_, listening, &SpeechRecognitionEngine::isListeningChanged, listening);
}

void SpeechRecognitionEngine::setRecognizedText(const QString& text)
{
    changeAndNotify(this, recognizedText_, text, &SpeechRecognitionEngine::recognizedTextChanged, text);
}

void SpeechRecognitionEngine::setErrorMessage(const QString& text)
{
    if (errorMessage_ == text && errorMessage_.isNull() == text.isNull())
        return;
    errorMessage_ = text;
    emit errorMessageChanged(text);
}

#include "dictation/RecordingController.h"

#include "common/ChangeNotify.h"
#include "dictation/AutoPasteController.h"
#include "dictation/AudioChunkQueue.h"
#include "dictation/AudioStreamingPipe.h"
#include "dictation/ChatCompletionsClient.h"
#include "dictation/MicrophoneChoice.h"
#include "dictation/RealtimeTranscriber.h"
#include "dictation/SilenceAutoStop.h"
#include "dictation/SpeechGate.h"
#include "dictation/SpeechPresenceDetector.h"
#include "dictation/TranscriptDelivery.h"
#include "platform/AudioInput.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MicrophonePermission.h"
#include "platform/StatusIcon.h"
#include "settings/AppSettings.h"
#include "system/ClipboardManager.h"
#include "system/NotificationManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>

namespace {

double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

std::optional<QString> sourceLanguageCode(TranslateSourceLanguage language)
{
    switch (language) {
    case TranslateSourceLanguage::autoDetect:
        return std::nullopt;
    case TranslateSourceLanguage::german:
    case TranslateSourceLanguage::swissGerman:
        return QStringLiteral("de");
    case TranslateSourceLanguage::english:
        return QStringLiteral("en");
    case TranslateSourceLanguage::french:
        return QStringLiteral("fr");
    case TranslateSourceLanguage::spanish:
        return QStringLiteral("es");
    case TranslateSourceLanguage::italian:
        return QStringLiteral("it");
    }
    return std::nullopt;
}

// The target raw values are the language codes themselves.
QString targetLanguageCode(TranslateTargetLanguage language) { return rawValue(language); }

QString transcriptionLanguageCode(TranscriptionLanguage language)
{
    return language == TranscriptionLanguage::english ? QStringLiteral("en") : QStringLiteral("de");
}

} // namespace

RecordingController::RecordingController(AppSettings& settings, const DictationServices& services,
                                         DictationParts parts, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , clock_(services.clock)
    , audioInput_(services.audioInput)
    , microphonePermission_(services.microphonePermission)
    , realtimeTranscriber_(std::move(parts.realtimeTranscriber))
    , delivery_(std::make_unique<TranscriptDelivery>(settings, services.clock, std::move(parts.clipboardManager),
                                                     std::move(parts.notificationManager), std::move(parts.chatClient)))
    , silenceAutoStop_(std::make_unique<SilenceAutoStop>(settings, services.clock))
    , microphoneChoice_(std::make_unique<MicrophoneChoice>(settings, services.audioInput))
{
    connect(silenceAutoStop_.get(), &SilenceAutoStop::countdownSecondsChanged, this,
            &RecordingController::silenceCountdownSecondsChanged);
    if (services.shortcuts)
        delivery_->setAutoPaster(std::make_unique<AutoPasteController>(settings, services.clock, delivery_->clipboardManager(),
                                                                        services.windows, *services.shortcuts));
    connect(delivery_.get(), &TranscriptDelivery::isBusyChanged, this, &RecordingController::updateState);
    connect(delivery_.get(), &TranscriptDelivery::delivered, this, [this](const QString& text) {
        // A newer recording shows its own live text.
        if (!isRecording_ && !isStarting_)
            changeAndNotify(this, liveText_, text, &RecordingController::liveTextChanged);
    });
}

RecordingController::~RecordingController()
{
    // No capture callback may reach a controller that is gone.
    audioInput_.stop();
    dropLiveTextSubscription();
}

double RecordingController::silenceCountdownSeconds() const { return silenceAutoStop_->countdownSeconds(); }

DictationState RecordingController::state() const
{
    if (isRecording_)
        return DictationState::recording;
    if (isStarting_)
        return DictationState::starting;
    return delivery_->isBusy() ? DictationState::processing : DictationState::idle;
}

void RecordingController::updateState()
{
    changeAndNotify(this, reportedState_, state(), &RecordingController::stateChanged);
}

void RecordingController::toggleRecording(RecordingTrigger trigger)
{
    if (isRecording_)
        stopRecording();
    else
        startRecording(trigger);
}

// ---- Starting ----------------------------------------------------------------------------

void RecordingController::startRecording(RecordingTrigger trigger)
{
    qCInfo(lcDictation).noquote() << QStringLiteral("\n🎙️ === START RECORDING REQUESTED (trigger: ") + recordingTriggerName(trigger)
              + QStringLiteral(") ===");
    if (isRecording_ || isStarting_) {
        qCWarning(lcDictation).noquote() << QStringLiteral("⚠️ Already recording / starting, ignoring request");
        return;
    }
    isStarting_ = true;
    activeTrigger_ = trigger;
    // The window the user was in when asking: the text goes there.
    pasteTarget_ = delivery_->pasteTarget();
    updateState();

    QPointer<RecordingController> self(this);
    microphonePermission_.requestAccess([self](bool granted) {
        // The answer may come from another thread: continue on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, granted] {
                if (!self)
                    return;
                if (!granted) {
                    qCWarning(lcDictation).noquote() << QStringLiteral("❌ Microphone permission denied");
                    self->isStarting_ = false;
                    self->updateState();
                    self->delivery_->showError(QStringLiteral("Mikrofon konnte nicht gestartet werden"));
                    emit self->startFailed({StartFailure::Reason::permission, std::nullopt});
                    return;
                }
                self->continueStart();
            },
            Qt::QueuedConnection);
    });
}

void RecordingController::continueStart()
{
    if (isRecording_) {
        isStarting_ = false;
        updateState();
        return;
    }

    RealtimeTranscriber::Mode mode;
    QString modeLabel;
    const bool translate = settings_.translateModeEnabled();
    if (!translate) {
        const QString language = transcriptionLanguageCode(settings_.selectedLanguage());
        mode = RealtimeTranscriber::Mode::transcribe(language);
        modeLabel = QStringLiteral("gpt-realtime-whisper (lang=") + language + QStringLiteral(")");
    } else {
        const TranslateSourceLanguage source = settings_.translateSourceLanguage();
        const TranslateTargetLanguage target = settings_.translateTargetLanguage();
        mode = RealtimeTranscriber::Mode::translate(sourceLanguageCode(source), targetLanguageCode(target));
        qCInfo(lcDictation).noquote() << QStringLiteral("🌐 Translate mode active: ") + rawValue(source) + QStringLiteral(" → ")
                  + rawValue(target);
        modeLabel = QStringLiteral("gpt-realtime-translate (") + rawValue(source) + QStringLiteral("→")
            + targetLanguageCode(target) + QStringLiteral(")");
    }

    recordingMode_ = mode;
    if (settings_.skipSilentRecordings()) {
        // Nothing is sent before speech is heard; only a missing key is known now.
        onTranscriberStarted(realtimeTranscriber_->keyError(), modeLabel);
        return;
    }
    QPointer<RecordingController> self(this);
    realtimeTranscriber_->start(mode, [self, modeLabel](const std::optional<ServiceError>& error) {
        if (self)
            self->onTranscriberStarted(error, modeLabel);
    });
}

void RecordingController::onTranscriberStarted(const std::optional<ServiceError>& error, const QString& modeLabel)
{
    // The start ends here, one way or another.
    const auto notify = qScopeGuard([this] { updateState(); });
    if (error) {
        qCWarning(lcDictation).noquote() << QStringLiteral("❌ Realtime start failed: ") + error->description();
        // Every failed start leaves the transcriber closed.
        realtimeTranscriber_->cancel();
        isStarting_ = false;
        delivery_->showError(QStringLiteral("Verbindung fehlgeschlagen: ") + error->description(), error->concernsAPIKey());
        emit startFailed({StartFailure::Reason::connection, error});
        return;
    }
    if (isRecording_) {
        realtimeTranscriber_->cancel();
        isStarting_ = false;
        emit startFailed({StartFailure::Reason::alreadyRecording, std::nullopt});
        return;
    }
    beginCapture(modeLabel, settings_.skipSilentRecordings());
}

void RecordingController::beginCapture(const QString& modeLabel, bool awaitSpeech)
{
    dropLiveTextSubscription();
    ++recordingCount_;
    liveTextConnection_ = connect(realtimeTranscriber_.get(), &RealtimeTranscriber::liveTextChanged, this, [this] {
        changeAndNotify(this, liveText_, realtimeTranscriber_->liveText(), &RecordingController::liveTextChanged);
    });
    changeAndNotify(this, liveText_, QString(), &RecordingController::liveTextChanged);
    delivery_->setTranscriptionText(QString());

    const QString deviceId = microphoneChoice_->recordingDeviceId();
    const std::optional<AudioFormat> format = audioInput_.inputFormat(deviceId);
    QString engineError;
    if (format) {
        qCInfo(lcDictation).noquote() << QStringLiteral("🎤 Hardware input format: %1Hz, %2ch").arg(format->sampleRate).arg(format->channelCount);

        // Chunks and levels travel from the audio thread to the main thread through one
        // locked queue, so they arrive in capture order; one queued call wakes the reader.
        auto queue = std::make_shared<AudioChunkQueue>();
        auto wake = [this, queue] {
            QMetaObject::invokeMethod(this, [this, queue] { drainAudio(queue); }, Qt::QueuedConnection);
        };
        std::shared_ptr<AudioStreamingPipe> pipe = AudioStreamingPipe::create(
            *format,
            [queue, wake](const QByteArray& chunk) {
                if (queue->pushChunk(chunk))
                    wake();
            },
            [queue, wake](float level) {
                if (queue->pushLevel(level))
                    wake();
            });
        if (!pipe) {
            qCWarning(lcDictation).noquote() << QStringLiteral("❌ AudioStreamingPipe could not be created (incompatible format?)");
            abortStart();
            emit startFailed({StartFailure::Reason::converter, std::nullopt});
            return;
        }
        audioPipe_ = pipe;
        audioQueue_ = queue;
        speechGate_ = std::make_unique<SpeechGate>(
            awaitSpeech ? std::make_unique<SpeechPresenceDetector>() : nullptr, [this] { connectOnSpeech(); },
            [this](const QByteArray& pcm) { realtimeTranscriber_->appendAudio(pcm); });
        audioInput_.stop();
        // Taken before capture begins: the first buffers may arrive before start() returns.
        const auto captureStartedAt = clock_.steadyNow();
        if (audioInput_.start(deviceId, framesPerBuffer, [pipe](const AudioBuffer& buffer) { pipe->process(buffer); },
                              &engineError)) {
            isStarting_ = false;
            setRecording(true);
            silenceAutoStop_->reset();
            recordingStartedAt_ = captureStartedAt;
            updateStatusIcon(true);
            if (awaitSpeech)
                qCInfo(lcDictation).noquote() << QStringLiteral("✅ Recording started — waiting for speech before connecting to ") + modeLabel;
            else
                qCInfo(lcDictation).noquote() << QStringLiteral("✅ Streaming recording started — pipe → ") + modeLabel;
            return;
        }
        audioPipe_.reset();
        audioQueue_.reset();
        speechGate_.reset();
    } else {
        engineError = QStringLiteral("No audio input device is available");
    }

    qCWarning(lcDictation).noquote() << QStringLiteral("❌ AudioEngine start failed: ") + engineError;
    abortStart();
    delivery_->showError(QStringLiteral("Mikrofon konnte nicht gestartet werden"));
    emit startFailed({StartFailure::Reason::audioDevice, std::nullopt});
}

void RecordingController::connectOnSpeech()
{
    qCInfo(lcDictation).noquote() << QStringLiteral("🗣️ Speech heard — connecting to the Realtime service");
    QPointer<RecordingController> self(this);
    const quint64 recording = recordingCount_;
    realtimeTranscriber_->start(recordingMode_, [self, recording](const std::optional<ServiceError>& error) {
        if (self)
            self->onConnectedOnSpeech(error, recording);
    });
}

void RecordingController::onConnectedOnSpeech(const std::optional<ServiceError>& error, quint64 recording)
{
    // A cancellation is this controller's own doing (a recording thrown away).
    if (!error || error->kind == ServiceError::Kind::cancelled)
        return;
    qCWarning(lcDictation).noquote() << QStringLiteral("❌ Realtime start failed: ") + error->description();
    emit connectionFailed(*error);
    if (recording != recordingCount_ || !isRecording_)
        return;  // stopped already: its finish reports the failure
    // Speaking on into a connection that failed would be lost: stop and say why. The gate
    // stays (this may run inside it) and goes with the next recording.
    const auto notify = qScopeGuard([this] { updateState(); });
    endCapture();
    realtimeTranscriber_->cancel();
    dropLiveTextSubscription();
    delivery_->showError(QStringLiteral("Verbindung fehlgeschlagen: ") + error->description(), error->concernsAPIKey());
}

void RecordingController::abortStart()
{
    realtimeTranscriber_->cancel();
    dropLiveTextSubscription();
    isStarting_ = false;
}

void RecordingController::setRecording(bool recording)
{
    isRecording_ = recording;
    // The device cannot change under a running recording.
    microphoneChoice_->setLocked(recording);
    emit isRecordingChanged();
}

void RecordingController::drainAudio(const std::shared_ptr<AudioChunkQueue>& queue)
{
    // One entry at a time: a level may stop the recording, which takes the rest itself.
    while (queue == audioQueue_) {
        const std::optional<AudioChunkQueue::Entry> entry = queue->pop();
        if (!entry)
            return;
        if (entry->kind == AudioChunkQueue::Entry::Kind::chunk)
            speechGate_->append(entry->chunk);
        else
            handleAudioLevel(entry->level);
    }
}

void RecordingController::handleAudioLevel(float level)
{
    if (!isRecording_)
        return;
    changeAndNotify(this, audioLevel_, audioLevel_ * 0.7f + level * 0.3f, &RecordingController::audioLevelChanged);
    if (silenceAutoStop_->levelMeasured(level, activeTrigger_ == RecordingTrigger::wakeWord))
        stopRecording();
}

// ---- Stopping ----------------------------------------------------------------------------

void RecordingController::stopRecording()
{
    qCInfo(lcDictation).noquote() << QStringLiteral("\n🛑 === STOP RECORDING REQUESTED ===");
    // Straight to processing (the delivery reports it) or, for a discarded recording, idle.
    const auto notify = qScopeGuard([this] { updateState(); });
    if (!isRecording_) {
        qCWarning(lcDictation).noquote() << QStringLiteral("⚠️ Not currently recording, ignoring request");
        return;
    }
    const double duration = recordingStartedAt_ ? secondsBetween(*recordingStartedAt_, clock_.steadyNow()) : 0.0;

    // After stop no buffer is captured any more; hand the chunks still queued to the
    // transcriber now, so the commit follows the whole recording.
    audioInput_.stop();
    if (const std::shared_ptr<AudioChunkQueue> queue = audioQueue_) {
        while (const std::optional<AudioChunkQueue::Entry> entry = queue->pop()) {
            if (entry->kind == AudioChunkQueue::Entry::Kind::chunk)
                speechGate_->append(entry->chunk);
        }
    }
    if (!isRecording_)
        return;  // speech in the last chunks, and the connection failed at once: that ended it
    const bool speechHeard = speechGate_ && speechGate_->isOpen();
    speechGate_.reset();
    endCapture();

    if (duration <= 0.3) {
        qCWarning(lcDictation).noquote() << QStringLiteral("⚠️ Recording too short (%1s) — cancelling").arg(duration, 0, 'f', 2);
        realtimeTranscriber_->cancel();
        dropLiveTextSubscription();
        emit recordingDiscarded();
        return;
    }
    if (!speechHeard) {
        qCInfo(lcDictation).noquote() << QStringLiteral("🔇 No speech heard (%1s) — nothing was sent").arg(duration, 0, 'f', 2);
        dropLiveTextSubscription();
        delivery_->notificationManager().showNotice(QStringLiteral("Keine Sprache erkannt"));
        emit speechNotHeard();
        return;
    }
    finalizeTranscription();
}

void RecordingController::endCapture()
{
    audioInput_.stop();
    audioQueue_.reset();
    audioPipe_.reset();

    setRecording(false);
    changeAndNotify(this, audioLevel_, 0.0f, &RecordingController::audioLevelChanged);
    silenceAutoStop_->reset();
    activeTrigger_.reset();
    recordingStartedAt_.reset();
    updateStatusIcon(false);
}

// ---- Finalizing --------------------------------------------------------------------------

void RecordingController::finalizeTranscription()
{
    qCInfo(lcDictation).noquote() << QStringLiteral("\n🌐 === FINALIZING TRANSCRIPTION ===");
    qCInfo(lcDictation).noquote() << QStringLiteral("📤 Sending commit to ")
              + (settings_.translateModeEnabled() ? QStringLiteral("gpt-realtime-translate")
                                                  : QStringLiteral("gpt-realtime-whisper"))
              + QStringLiteral("…");

    const std::shared_ptr<TranscriptDelivery::Pending> pending = delivery_->expect(std::exchange(pasteTarget_, std::nullopt));
    const quint64 recording = recordingCount_;
    const auto startedAt = clock_.steadyNow();
    QPointer<RecordingController> self(this);
    realtimeTranscriber_->finish([self, startedAt, pending, recording](const TextResult& result) {
        if (!self)
            return;
        self->releaseLiveText(recording);
        if (result.ok())
            qCInfo(lcDictation).noquote() << QStringLiteral("⏱️ Final commit ↔ transcript took %1s")
                          .arg(secondsBetween(startedAt, self->clock_.steadyNow()), 0, 'f', 2);
        self->delivery_->transcribed(pending, result);
    });
}

void RecordingController::releaseLiveText(quint64 recording)
{
    // A newer recording has its own subscription: leave it alone.
    if (recording == recordingCount_)
        dropLiveTextSubscription();
}

void RecordingController::dropLiveTextSubscription()
{
    if (liveTextConnection_)
        disconnect(liveTextConnection_);
    liveTextConnection_ = {};
}

void RecordingController::updateStatusIcon(bool recording)
{
    if (!statusIcon_)
        return;
    statusIcon_->setSymbol(recording ? QStringLiteral("mic.circle.fill") : QStringLiteral("mic.fill"),
                           QStringLiteral("Parlovox"));
}

#include "dictation/MenuBarController.h"

#include "dictation/AudioChunkQueue.h"
#include "dictation/AudioStreamingPipe.h"
#include "dictation/MacOSOpenAIManager.h"
#include "dictation/RealtimeTranscriber.h"
#include "platform/Clock.h"
#include "platform/DialogService.h"
#include "platform/Log.h"
#include "platform/MicrophonePermission.h"
#include "platform/StatusIcon.h"
#include "settings/AppSettings.h"
#include "system/ClipboardManager.h"
#include "system/NotificationManager.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace {

const QString kSelectedMicrophoneKey = QStringLiteral("selectedMicrophoneID");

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

struct MenuBarController::Finalization {
    std::optional<TextResult> outcome;  // set once the text (or the failure) is known
};

MenuBarController::MenuBarController(AppSettings& settings, const DictationServices& services, DictationParts parts,
                                     QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , clock_(services.clock)
    , audioInput_(services.audioInput)
    , microphonePermission_(services.microphonePermission)
    , dialogs_(services.dialogs)
    , realtimeTranscriber_(std::move(parts.realtimeTranscriber))
    , clipboardManager_(std::move(parts.clipboardManager))
    , notificationManager_(std::move(parts.notificationManager))
    , openAIManager_(std::move(parts.openAIManager))
{
    loadDefaultMicrophone();
    refreshMicrophones();
    loadSavedMicrophone();
}

MenuBarController::~MenuBarController()
{
    // No capture callback may reach a controller that is gone.
    audioInput_.stop();
    dropLiveTextSubscription();
}

// ---- Microphones -------------------------------------------------------------------------

void MenuBarController::loadDefaultMicrophone()
{
    const QList<AudioDeviceInfo> devices = audioInput_.devices();
    const auto it = std::find_if(devices.begin(), devices.end(), [](const AudioDeviceInfo& d) { return d.isDefault; });
    if (it == devices.end())
        return;
    selectedMicrophone_ = *it;
    emit selectedMicrophoneChanged();
    publish(microphoneName_, it->name, &MenuBarController::microphoneNameChanged);
    Log::line(QStringLiteral("🎤 Default microphone: ") + it->name);
}

void MenuBarController::refreshMicrophones()
{
    availableMicrophones_ = audioInput_.devices();
    emit availableMicrophonesChanged();
    Log::line(QStringLiteral("🎤 Found %1 audio input device(s)").arg(availableMicrophones_.size()));
    if (!selectedMicrophone_) {
        for (const AudioDeviceInfo& device : availableMicrophones_) {
            if (device.isDefault) {
                selectedMicrophone_ = device;
                emit selectedMicrophoneChanged();
            }
        }
    }
}

void MenuBarController::loadSavedMicrophone()
{
    const QString savedId = settings_.value(kSelectedMicrophoneKey).toString();
    if (savedId.isEmpty())
        return;
    for (const AudioDeviceInfo& device : availableMicrophones_) {
        if (device.id == savedId) {
            selectedMicrophone_ = device;
            emit selectedMicrophoneChanged();
            publish(microphoneName_, device.name, &MenuBarController::microphoneNameChanged);
            Log::line(QStringLiteral("✅ Loaded saved microphone: ") + device.name);
            return;
        }
    }
}

void MenuBarController::selectMicrophone(const AudioDeviceInfo& device)
{
    if (isRecording_) {
        Log::line(QStringLiteral("⚠️ Cannot change microphone while recording"));
        return;
    }
    selectedMicrophone_ = device;
    emit selectedMicrophoneChanged();
    publish(microphoneName_, device.name, &MenuBarController::microphoneNameChanged);
    settings_.write(kSelectedMicrophoneKey, device.id);
    Log::line(QStringLiteral("✅ Selected microphone: ") + device.name + QStringLiteral(" (ID: ") + device.id
              + QStringLiteral(")"));
}

// ---- Starting ----------------------------------------------------------------------------

void MenuBarController::startRecording(RecordingTrigger trigger)
{
    Log::line(QStringLiteral("\n🎙️ === START RECORDING REQUESTED (trigger: ") + recordingTriggerName(trigger)
              + QStringLiteral(") ==="));
    if (isRecording_ || isStarting_) {
        Log::line(QStringLiteral("⚠️ Already recording / starting, ignoring request"));
        return;
    }
    isStarting_ = true;
    activeTrigger_ = trigger;

    QPointer<MenuBarController> self(this);
    microphonePermission_.requestAccess([self](bool granted) {
        // The answer may come from another thread: continue on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, granted] {
                if (!self)
                    return;
                if (!granted) {
                    Log::line(QStringLiteral("❌ Microphone permission denied"));
                    self->isStarting_ = false;
                    self->showMicrophonePermissionAlert();
                    emit self->startFailed({StartFailure::Reason::permission, std::nullopt});
                    return;
                }
                self->continueStart();
            },
            Qt::QueuedConnection);
    });
}

void MenuBarController::showMicrophonePermissionAlert()
{
    AlertRequest alert;
    alert.message = QStringLiteral("Microphone Access Required");
    alert.informativeText = QStringLiteral(
        "Parlovox needs access to your microphone to record voice commands. Please grant permission in System "
        "Settings > Privacy & Security > Microphone.");
    alert.style = AlertRequest::Style::informational;
    alert.buttons = {QStringLiteral("Open System Settings"), QStringLiteral("Cancel")};
    if (dialogs_.runAlert(alert) == 0)
        dialogs_.openUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
}

void MenuBarController::continueStart()
{
    if (isRecording_) {
        isStarting_ = false;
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
        Log::line(QStringLiteral("🌐 Translate mode active: ") + rawValue(source) + QStringLiteral(" → ")
                  + rawValue(target));
        modeLabel = QStringLiteral("gpt-realtime-translate (") + rawValue(source) + QStringLiteral("→")
            + targetLanguageCode(target) + QStringLiteral(")");
    }

    QPointer<MenuBarController> self(this);
    realtimeTranscriber_->start(mode, [self, modeLabel](const std::optional<ServiceError>& error) {
        if (self)
            self->onTranscriberStarted(error, modeLabel);
    });
}

void MenuBarController::onTranscriberStarted(const std::optional<ServiceError>& error, const QString& modeLabel)
{
    if (error) {
        Log::line(QStringLiteral("❌ Realtime start failed: ") + error->description());
        // Every failed start leaves the transcriber closed.
        realtimeTranscriber_->cancel();
        isStarting_ = false;
        showError(QStringLiteral("Verbindung fehlgeschlagen: ") + error->description());
        emit startFailed({StartFailure::Reason::connection, error});
        return;
    }
    if (isRecording_) {
        realtimeTranscriber_->cancel();
        isStarting_ = false;
        emit startFailed({StartFailure::Reason::alreadyRecording, std::nullopt});
        return;
    }

    dropLiveTextSubscription();
    ++recordingCount_;
    liveTextConnection_ = connect(realtimeTranscriber_.get(), &RealtimeTranscriber::liveTextChanged, this, [this] {
        publish(liveText_, realtimeTranscriber_->liveText(), &MenuBarController::liveTextChanged);
    });
    publish(liveText_, QString(), &MenuBarController::liveTextChanged);
    publish(transcriptionText_, QString(), &MenuBarController::transcriptionTextChanged);

    const QString deviceId = recordingDeviceId();
    const std::optional<AudioFormat> format = audioInput_.inputFormat(deviceId);
    QString engineError;
    if (format) {
        Log::line(QStringLiteral("🎤 Hardware input format: %1Hz, %2ch").arg(format->sampleRate).arg(format->channelCount));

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
            Log::line(QStringLiteral("❌ AudioStreamingPipe could not be created (incompatible format?)"));
            abortStart();
            emit startFailed({StartFailure::Reason::converter, std::nullopt});
            return;
        }
        audioPipe_ = pipe;
        audioQueue_ = queue;
        audioInput_.stop();
        // Taken before capture begins: the first buffers may arrive before start() returns.
        const auto captureStartedAt = clock_.steadyNow();
        if (audioInput_.start(deviceId, framesPerBuffer, [pipe](const AudioBuffer& buffer) { pipe->process(buffer); },
                              &engineError)) {
            isRecording_ = true;
            isStarting_ = false;
            emit isRecordingChanged();
            hasReceivedSpeech_ = false;
            silenceStartedAt_.reset();
            publish(silenceCountdownSeconds_, 0.0, &MenuBarController::silenceCountdownSecondsChanged);
            recordingStartedAt_ = captureStartedAt;
            updateStatusIcon(true);
            Log::line(QStringLiteral("✅ Streaming recording started — pipe → ") + modeLabel);
            return;
        }
        audioPipe_.reset();
        audioQueue_.reset();
    } else {
        engineError = QStringLiteral("No audio input device is available");
    }

    Log::line(QStringLiteral("❌ AudioEngine start failed: ") + engineError);
    abortStart();
    showError(QStringLiteral("Mikrofon konnte nicht gestartet werden"));
    emit startFailed({StartFailure::Reason::audioDevice, std::nullopt});
}

QString MenuBarController::recordingDeviceId() const
{
    const QString chosen = settings_.value(kSelectedMicrophoneKey).toString();
    if (chosen.isEmpty() || audioInput_.inputFormat(chosen))
        return chosen;
    QString name = chosen;
    for (const AudioDeviceInfo& device : audioInput_.devices()) {
        if (device.id == chosen)
            name = device.name;
    }
    Log::line(QStringLiteral("⚠️ Selected microphone \"") + name
              + QStringLiteral("\" is not available — recording from the default input"));
    return QString();
}

void MenuBarController::abortStart()
{
    realtimeTranscriber_->cancel();
    dropLiveTextSubscription();
    isStarting_ = false;
}

void MenuBarController::drainAudio(const std::shared_ptr<AudioChunkQueue>& queue)
{
    // One entry at a time: a level may stop the recording, which takes the rest itself.
    while (queue == audioQueue_) {
        const std::optional<AudioChunkQueue::Entry> entry = queue->pop();
        if (!entry)
            return;
        if (entry->kind == AudioChunkQueue::Entry::Kind::chunk)
            realtimeTranscriber_->appendAudio(entry->chunk);
        else
            handleAudioLevel(entry->level);
    }
}

// ---- Level and silence -------------------------------------------------------------------

void MenuBarController::handleAudioLevel(float level)
{
    if (!isRecording_)
        return;
    publish(audioLevel_, audioLevel_ * 0.7f + level * 0.3f, &MenuBarController::audioLevelChanged);

    if (!settings_.autoStopOnSilence() || activeTrigger_ != RecordingTrigger::wakeWord) {
        publish(silenceCountdownSeconds_, 0.0, &MenuBarController::silenceCountdownSecondsChanged);
        return;
    }
    if (level > silenceLevelThreshold) {
        hasReceivedSpeech_ = true;
        silenceStartedAt_.reset();
        publish(silenceCountdownSeconds_, 0.0, &MenuBarController::silenceCountdownSecondsChanged);
        return;
    }

    const auto now = clock_.steadyNow();
    if (!silenceStartedAt_)
        silenceStartedAt_ = now;
    const double timeout = settings_.silenceTimeoutSeconds();
    const double remaining = std::max(0.0, timeout - secondsBetween(*silenceStartedAt_, now));
    publish(silenceCountdownSeconds_, remaining, &MenuBarController::silenceCountdownSecondsChanged);
    if (remaining <= 0) {
        Log::line(QStringLiteral("🔇 Auto-stop: ") + QString::number(timeout)
                  + QStringLiteral("s of silence (wake-word, hasReceivedSpeech=")
                  + (hasReceivedSpeech_ ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")"));
        silenceStartedAt_.reset();
        publish(silenceCountdownSeconds_, 0.0, &MenuBarController::silenceCountdownSecondsChanged);
        stopRecording();
    }
}

// ---- Stopping ----------------------------------------------------------------------------

void MenuBarController::stopRecording()
{
    Log::line(QStringLiteral("\n🛑 === STOP RECORDING REQUESTED ==="));
    if (!isRecording_) {
        Log::line(QStringLiteral("⚠️ Not currently recording, ignoring request"));
        return;
    }
    const double duration = recordingStartedAt_ ? secondsBetween(*recordingStartedAt_, clock_.steadyNow()) : 0.0;

    // After stop no buffer is captured any more; hand the chunks still queued to the
    // transcriber now, so the commit follows the whole recording.
    audioInput_.stop();
    if (audioQueue_) {
        while (const std::optional<AudioChunkQueue::Entry> entry = audioQueue_->pop()) {
            if (entry->kind == AudioChunkQueue::Entry::Kind::chunk)
                realtimeTranscriber_->appendAudio(entry->chunk);
        }
    }
    audioQueue_.reset();
    audioPipe_.reset();

    isRecording_ = false;
    emit isRecordingChanged();
    publish(audioLevel_, 0.0f, &MenuBarController::audioLevelChanged);
    publish(silenceCountdownSeconds_, 0.0, &MenuBarController::silenceCountdownSecondsChanged);
    hasReceivedSpeech_ = false;
    silenceStartedAt_.reset();
    activeTrigger_.reset();
    recordingStartedAt_.reset();
    updateStatusIcon(false);

    if (duration > 0.3) {
        finalizeTranscription();
        return;
    }
    Log::line(QStringLiteral("⚠️ Recording too short (%1s) — cancelling").arg(duration, 0, 'f', 2));
    realtimeTranscriber_->cancel();
    dropLiveTextSubscription();
    emit recordingDiscarded();
}

// ---- Finalizing --------------------------------------------------------------------------

void MenuBarController::finalizeTranscription()
{
    Log::line(QStringLiteral("\n🌐 === FINALIZING TRANSCRIPTION ==="));
    Log::line(QStringLiteral("📤 Sending commit to ")
              + (settings_.translateModeEnabled() ? QStringLiteral("gpt-realtime-translate")
                                                  : QStringLiteral("gpt-realtime-whisper"))
              + QStringLiteral("…"));

    auto finalization = std::make_shared<Finalization>();
    finalizations_.push_back(finalization);
    const quint64 recording = recordingCount_;
    const auto startedAt = clock_.steadyNow();
    QPointer<MenuBarController> self(this);
    realtimeTranscriber_->finish([self, startedAt, finalization, recording](const TextResult& result) {
        if (!self)
            return;
        self->releaseLiveText(recording);
        if (!result.ok()) {
            self->settle(finalization, result);
            return;
        }
        const QString& text = result.text;
        Log::line(QStringLiteral("⏱️ Final commit ↔ transcript took %1s")
                      .arg(secondsBetween(startedAt, self->clock_.steadyNow()), 0, 'f', 2));
        Log::line(QStringLiteral("📝 Raw transcription: \"") + text + QStringLiteral("\""));

        const AppSettings& settings = self->settings_;
        if (!settings.translateModeEnabled() && settings.selectedLanguage() == TranscriptionLanguage::swissGerman
            && settings.preserveDialect() && !text.isEmpty()) {
            Log::line(QStringLiteral("🇨🇭 Converting to Swiss German…"));
            const auto conversionStartedAt = self->clock_.steadyNow();
            self->openAIManager_->convertToSwissGerman(
                text, [self, conversionStartedAt, finalization](const TextResult& converted) {
                    if (!self)
                        return;
                    if (converted.ok())
                        Log::line(QStringLiteral("⏱️ Dialect conversion took %1s")
                                      .arg(secondsBetween(conversionStartedAt, self->clock_.steadyNow()), 0, 'f', 2));
                    self->settle(finalization, converted);
                });
            return;
        }
        self->settle(finalization, result);
    });
}

void MenuBarController::releaseLiveText(quint64 recording)
{
    // A newer recording has its own subscription: leave it alone.
    if (recording == recordingCount_)
        dropLiveTextSubscription();
}

void MenuBarController::settle(const std::shared_ptr<Finalization>& finalization, const TextResult& outcome)
{
    finalization->outcome = outcome;
    deliverInOrder();
}

void MenuBarController::deliverInOrder()
{
    while (!delivering_ && !finalizations_.empty() && finalizations_.front()->outcome) {
        const TextResult outcome = *finalizations_.front()->outcome;
        finalizations_.pop_front();
        if (outcome.ok())
            deliver(outcome.text);
        else
            failTranscription(*outcome.error);
    }
}

void MenuBarController::deliver(const QString& text)
{
    publish(transcriptionText_, text, &MenuBarController::transcriptionTextChanged);
    // A newer recording shows its own live text.
    if (!isRecording_ && !isStarting_)
        publish(liveText_, text, &MenuBarController::liveTextChanged);
    Log::line(QStringLiteral("📋 Copying to clipboard…"));
    // Nothing heard must not wipe what the user had on the clipboard.
    if (text.isEmpty())
        Log::line(QStringLiteral("⚠️ The transcript is empty — the clipboard is left as it was"));
    else
        copyText(text);
    showNotification(text);

    if (settings_.autoImproveEnabled() && !text.isEmpty()) {
        Log::line(QStringLiteral("🚀 Auto-improve enabled, improving text…"));
        delivering_ = true;
        autoImproveText();
        return;
    }
    Log::line(QStringLiteral("✅ === TRANSCRIPTION COMPLETE ===\n"));
    emit transcriptionFinished(true);
}

void MenuBarController::autoImproveText()
{
    if (transcriptionText_.isEmpty()) {
        Log::line(QStringLiteral("⚠️ No text to auto-improve"));
        Log::line(QStringLiteral("✅ === TRANSCRIPTION COMPLETE ===\n"));
        delivering_ = false;
        emit transcriptionFinished(true);
        return;
    }
    publish(isImproving_, true, &MenuBarController::isImprovingChanged);
    const TextImprovementType type = settings_.autoImproveType();
    Log::line(QStringLiteral("✨ Auto-improving text with type: ") + displayName(type));
    QPointer<MenuBarController> self(this);
    openAIManager_->improveText(transcriptionText_, type, settings_.selectedLanguage(), [self](const TextResult& result) {
        if (!self)
            return;
        self->publish(self->isImproving_, false, &MenuBarController::isImprovingChanged);
        self->delivering_ = false;
        if (!result.ok()) {
            self->failTranscription(*result.error);
        } else {
            self->publish(self->transcriptionText_, result.text, &MenuBarController::transcriptionTextChanged);
            self->copyText(result.text);
            self->showNotification(QStringLiteral("Auto-improved and copied!"));
            Log::line(QStringLiteral("✅ Auto-improvement complete"));
            Log::line(QStringLiteral("✅ === TRANSCRIPTION COMPLETE ===\n"));
            emit self->transcriptionFinished(true);
        }
        self->deliverInOrder();
    });
}

void MenuBarController::failTranscription(const ServiceError& error)
{
    Log::line(QStringLiteral("❌ === TRANSCRIPTION FAILED ==="));
    Log::line(QStringLiteral("🔍 Error: ") + error.description());
    if (const auto openAI = error.openAI()) {
        const QString description = openAI->description();
        Log::line(QStringLiteral("🔍 OpenAI Error: ") + (description.isEmpty() ? QStringLiteral("Unknown") : description));
    }
    showError(QStringLiteral("Transkription fehlgeschlagen: ") + error.description());
    emit transcriptionFinished(false);
}

void MenuBarController::dropLiveTextSubscription()
{
    if (liveTextConnection_)
        disconnect(liveTextConnection_);
    liveTextConnection_ = {};
}

// ---- On request --------------------------------------------------------------------------

void MenuBarController::improveText(TextImprovementType type)
{
    if (transcriptionText_.isEmpty()) {
        Log::line(QStringLiteral("⚠️ No text to improve"));
        return;
    }
    if (isImproving_) {
        Log::line(QStringLiteral("⚠️ Already improving text"));
        return;
    }
    publish(isImproving_, true, &MenuBarController::isImprovingChanged);
    Log::line(QStringLiteral("✨ Improving text with type: ") + displayName(type));
    QPointer<MenuBarController> self(this);
    openAIManager_->improveText(transcriptionText_, type, settings_.selectedLanguage(), [self](const TextResult& result) {
        if (!self)
            return;
        if (!result.ok()) {
            Log::line(QStringLiteral("❌ Text improvement failed: ") + result.error->description());
            self->publish(self->isImproving_, false, &MenuBarController::isImprovingChanged);
            self->showError(QStringLiteral("Text improvement failed: ") + result.error->description());
            return;
        }
        self->publish(self->transcriptionText_, result.text, &MenuBarController::transcriptionTextChanged);
        self->publish(self->isImproving_, false, &MenuBarController::isImprovingChanged);
        self->copyText(result.text);
        self->showNotification(QStringLiteral("Text improved and copied!"));
        Log::line(QStringLiteral("✅ Text improvement complete"));
    });
}

void MenuBarController::copyToClipboard()
{
    if (transcriptionText_.isEmpty())
        return;
    copyText(transcriptionText_);
    showNotification(QStringLiteral("Copied to clipboard!"));
}

void MenuBarController::updateStatusIcon(bool recording)
{
    if (!statusIcon_)
        return;
    statusIcon_->setSymbol(recording ? QStringLiteral("mic.circle.fill") : QStringLiteral("mic.fill"),
                           QStringLiteral("Parlovox"));
}

// ---- Clipboard and notifications ---------------------------------------------------------

void MenuBarController::copyText(const QString& text) { clipboardManager_->copy(text); }

void MenuBarController::showNotification(const QString& body) { notificationManager_->showNotification(body); }

void MenuBarController::showError(const QString& message)
{
    emit errorShown(message);
    notificationManager_->showError(message);
}

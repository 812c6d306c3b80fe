#pragma once

#include "dictation/DictationParts.h"
#include "dictation/DictationServices.h"
#include "dictation/DictationState.h"
#include "dictation/PasteTarget.h"
#include "dictation/RealtimeMode.h"
#include "dictation/RecordingTrigger.h"
#include "dictation/ServiceError.h"
#include "dictation/StartFailure.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AppSettings;
class AudioChunkQueue;
class AudioInput;
class AudioStreamingPipe;
class Clock;
class MicrophoneChoice;
class MicrophonePermission;
class RealtimeTranscriber;
class SilenceAutoStop;
class SpeechGate;
class StatusIcon;
class TranscriptDelivery;

// Starts and stops dictation: records the chosen microphone into the realtime
// transcriber, shows the live text and the level, lets a wake-word recording
// end itself on silence, and hands each stopped recording's transcript to the
// delivery. With skipSilentRecordings the service is only reached once speech
// is heard, and a recording without speech is never sent. Main thread only.
class RecordingController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(double silenceCountdownSeconds READ silenceCountdownSeconds NOTIFY silenceCountdownSecondsChanged)
    Q_PROPERTY(QString liveText READ liveText NOTIFY liveTextChanged)

public:
    static constexpr int framesPerBuffer = 2048;

    // parts: the collaborators it owns from now on (DictationParts::create makes the standard set).
    RecordingController(AppSettings& settings, const DictationServices& services, DictationParts parts,
                        QObject* parent = nullptr);
    ~RecordingController() override;

    bool isRecording() const { return isRecording_; }
    bool isStarting() const { return isStarting_; }
    // A recording (or its start) comes before the text of an earlier one still on its way.
    DictationState state() const;
    float audioLevel() const { return audioLevel_; }
    double silenceCountdownSeconds() const;
    QString liveText() const { return liveText_; }

    RealtimeTranscriber& realtimeTranscriber() { return *realtimeTranscriber_; }
    TranscriptDelivery& delivery() { return *delivery_; }
    MicrophoneChoice& microphoneChoice() { return *microphoneChoice_; }

    void startRecording(RecordingTrigger trigger);
    void stopRecording();
    // Stops a recording, else starts one (ignored while a start is under way).
    void toggleRecording(RecordingTrigger trigger);

    // The tray icon to keep in step with the recording state; may be null.
    // Not owned: the owner clears it before the icon goes away.
    void setStatusIcon(StatusIcon* icon) { statusIcon_ = icon; }

signals:
    void isRecordingChanged();
    void audioLevelChanged();
    void silenceCountdownSecondsChanged();
    void liveTextChanged();
    // Once per change of state(), never with a passing value in between.
    void stateChanged();
    // A recording too short to transcribe was thrown away.
    void recordingDiscarded();
    // A recording in which no speech was heard was thrown away unsent.
    void speechNotHeard();
    // The service could not be reached once speech was heard; a recording still
    // running was stopped, a stopped one's text fails with the same error.
    void connectionFailed(const ServiceError& error);
    // A start request ended without a recording (the user saw why, if anything).
    void startFailed(const StartFailure& failure);

private:
    void continueStart();
    void onTranscriberStarted(const std::optional<ServiceError>& error, const QString& modeLabel);
    void beginCapture(const QString& modeLabel, bool awaitSpeech);
    void connectOnSpeech();
    void onConnectedOnSpeech(const std::optional<ServiceError>& error, quint64 recording);
    void endCapture();
    void handleAudioLevel(float level);
    void drainAudio(const std::shared_ptr<AudioChunkQueue>& queue);
    void setRecording(bool recording);
    void finalizeTranscription();
    void releaseLiveText(quint64 recording);
    void dropLiveTextSubscription();
    void abortStart();
    void updateStatusIcon(bool recording);
    void updateState();

    AppSettings& settings_;
    Clock& clock_;
    AudioInput& audioInput_;
    MicrophonePermission& microphonePermission_;

    bool isRecording_ = false;
    float audioLevel_ = 0;
    QString liveText_;

    std::unique_ptr<RealtimeTranscriber> realtimeTranscriber_;
    std::unique_ptr<TranscriptDelivery> delivery_;
    std::unique_ptr<SilenceAutoStop> silenceAutoStop_;
    std::unique_ptr<MicrophoneChoice> microphoneChoice_;
    std::shared_ptr<AudioStreamingPipe> audioPipe_;
    // The capture's queue to the main thread; a new one per capture keeps a late
    // chunk out of the next recording.
    std::shared_ptr<AudioChunkQueue> audioQueue_;
    // Between the queue and the transcriber: holds the audio until speech is heard.
    std::unique_ptr<SpeechGate> speechGate_;
    RealtimeMode recordingMode_;
    QMetaObject::Connection liveTextConnection_;
    bool isStarting_ = false;
    std::optional<std::chrono::steady_clock::time_point> recordingStartedAt_;
    std::optional<RecordingTrigger> activeTrigger_;
    StatusIcon* statusIcon_ = nullptr;
    quint64 recordingCount_ = 0;  // recordings that got a live-text subscription
    DictationState reportedState_ = DictationState::idle;
    std::optional<PasteTarget> pasteTarget_;  // of the recording starting or running
};

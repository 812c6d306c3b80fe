#pragma once

#include "dictation/DictationParts.h"
#include "dictation/DictationServices.h"
#include "dictation/RecordingTrigger.h"
#include "dictation/ServiceError.h"
#include "dictation/StartFailure.h"
#include "platform/AudioInput.h"
#include "settings/Enumerations.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class AudioChunkQueue;
class AudioStreamingPipe;
class ClipboardManager;
class ClipboardService;
class Clock;
class DialogService;
class MacOSOpenAIManager;
class MicrophonePermission;
class NotificationManager;
class NotificationService;
class RealtimeTranscriber;
class StatusIcon;

// The heart of dictation: records the microphone into the realtime transcriber,
// watches the level for silence, and delivers the final (optionally converted or
// improved) text to the clipboard with a notification. Main thread only.
class MenuBarController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString transcriptionText READ transcriptionText NOTIFY transcriptionTextChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(double silenceCountdownSeconds READ silenceCountdownSeconds NOTIFY silenceCountdownSecondsChanged)
    Q_PROPERTY(QString microphoneName READ microphoneName NOTIFY microphoneNameChanged)
    Q_PROPERTY(bool isImproving READ isImproving NOTIFY isImprovingChanged)
    Q_PROPERTY(QString liveText READ liveText NOTIFY liveTextChanged)

public:
    static constexpr float silenceLevelThreshold = 0.04f;
    static constexpr int framesPerBuffer = 2048;

    // parts: the collaborators it owns from now on (DictationParts::create makes the standard set).
    MenuBarController(AppSettings& settings, const DictationServices& services, DictationParts parts,
                      QObject* parent = nullptr);
    ~MenuBarController() override;

    bool isRecording() const { return isRecording_; }
    QString transcriptionText() const { return transcriptionText_; }
    float audioLevel() const { return audioLevel_; }
    double silenceCountdownSeconds() const { return silenceCountdownSeconds_; }
    QString microphoneName() const { return microphoneName_; }
    QList<AudioDeviceInfo> availableMicrophones() const { return availableMicrophones_; }
    std::optional<AudioDeviceInfo> selectedMicrophone() const { return selectedMicrophone_; }
    bool isImproving() const { return isImproving_; }
    QString liveText() const { return liveText_; }
    bool isStarting() const { return isStarting_; }

    RealtimeTranscriber& realtimeTranscriber() { return *realtimeTranscriber_; }
    ClipboardManager& clipboardManager() { return *clipboardManager_; }
    NotificationManager& notificationManager() { return *notificationManager_; }

    // The recording window edits and clears the text in place.
    void setTranscriptionText(const QString& text) { publish(transcriptionText_, text, &MenuBarController::transcriptionTextChanged); }

    void startRecording(RecordingTrigger trigger);
    void stopRecording();
    void selectMicrophone(const AudioDeviceInfo& device);
    void copyToClipboard();
    void improveText(TextImprovementType type);

    // The tray icon to keep in step with the recording state; may be null.
    // Not owned: the owner clears it before the icon goes away.
    void setStatusIcon(StatusIcon* icon) { statusIcon_ = icon; }
    void updateStatusIcon(bool recording);

signals:
    void isRecordingChanged();
    void transcriptionTextChanged();
    void audioLevelChanged();
    void silenceCountdownSecondsChanged();
    void microphoneNameChanged();
    void availableMicrophonesChanged();
    void selectedMicrophoneChanged();
    void isImprovingChanged();
    void liveTextChanged();
    // A finalization ran to its end (delivered, or failed); for callers that wait on it.
    void transcriptionFinished(bool succeeded);
    // A recording too short to transcribe was thrown away.
    void recordingDiscarded();
    // A start request ended without a recording (the user saw why, if anything).
    void startFailed(const StartFailure& failure);
    // The text of an error notification, as the user sees it.
    void errorShown(const QString& message);

private:
    void loadDefaultMicrophone();
    void refreshMicrophones();
    void loadSavedMicrophone();

    void continueStart();
    void onTranscriberStarted(const std::optional<ServiceError>& error, const QString& modeLabel);
    void showMicrophonePermissionAlert();
    void handleAudioLevel(float level);
    void drainAudio(const std::shared_ptr<AudioChunkQueue>& queue);
    void finalizeTranscription();
    // The microphone to record from: the chosen one, or the default when it is gone.
    QString recordingDeviceId() const;
    struct Finalization;
    void settle(const std::shared_ptr<Finalization>& finalization, const TextResult& outcome);
    void deliverInOrder();
    void releaseLiveText(quint64 recording);
    void deliver(const QString& text);
    void autoImproveText();
    void failTranscription(const ServiceError& error);
    void dropLiveTextSubscription();
    void abortStart();
    // Through the clipboard and notification managers.
    void copyText(const QString& text);
    void showNotification(const QString& body);
    void showError(const QString& message);

    template <typename T>
    void publish(T& field, const T& value, void (MenuBarController::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    AppSettings& settings_;
    Clock& clock_;
    AudioInput& audioInput_;
    MicrophonePermission& microphonePermission_;
    DialogService& dialogs_;

    bool isRecording_ = false;
    QString transcriptionText_;
    float audioLevel_ = 0;
    double silenceCountdownSeconds_ = 0;
    QString microphoneName_ = QStringLiteral("Default Microphone");
    QList<AudioDeviceInfo> availableMicrophones_;
    std::optional<AudioDeviceInfo> selectedMicrophone_;
    bool isImproving_ = false;
    QString liveText_;

    std::unique_ptr<RealtimeTranscriber> realtimeTranscriber_;
    std::shared_ptr<AudioStreamingPipe> audioPipe_;
    // The capture's queue to the main thread; a new one per capture keeps a late
    // chunk out of the next recording.
    std::shared_ptr<AudioChunkQueue> audioQueue_;
    QMetaObject::Connection liveTextConnection_;
    bool isStarting_ = false;
    std::optional<std::chrono::steady_clock::time_point> recordingStartedAt_;
    std::optional<RecordingTrigger> activeTrigger_;
    std::unique_ptr<ClipboardManager> clipboardManager_;
    std::unique_ptr<NotificationManager> notificationManager_;
    std::unique_ptr<MacOSOpenAIManager> openAIManager_;
    StatusIcon* statusIcon_ = nullptr;
    bool hasReceivedSpeech_ = false;
    std::optional<std::chrono::steady_clock::time_point> silenceStartedAt_;
    // Stopped recordings whose text is on its way, oldest first: each is delivered
    // in turn, so a quick new recording never overtakes or drops the previous text.
    std::deque<std::shared_ptr<Finalization>> finalizations_;
    bool delivering_ = false;    // the oldest is being delivered (its auto-improvement runs)
    quint64 recordingCount_ = 0;  // recordings that got a live-text subscription
};

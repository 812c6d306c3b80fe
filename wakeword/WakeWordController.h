#pragma once

#include "wakeword/WakeWordOverlayState.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class DictationRecorder;
class PresenceMonitor;
class Timer;
class WakeWordEngine;
struct WakeWordServices;

// Hands-free dictation: listens for the wake phrase while the user is present
// at an unlocked screen, then flashes the overlay, hands the microphone to the
// recording controller and starts a wake-word recording; follows it to its end
// and listens again 1.2 s later. A start that fails, or a recording that has
// not begun 10 s after the request, counts as a recording that ended. Owns the engine, the presence monitor and the
// overlay state. Main thread only; deferred steps re-check the state first, so
// a disable or presence change in between wins.
class WakeWordController : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State { disabled, idle, listening, detected, capturing, processing };
    Q_ENUM(State)
    static QString rawValue(State state);

    static constexpr std::chrono::milliseconds kDetectionFlashDelay{350};
    static constexpr std::chrono::milliseconds kResumeDelay{1200};
    // How long a requested recording may take to begin; the connection to the
    // transcription service is part of it.
    static constexpr std::chrono::milliseconds kCaptureStartTimeout{10000};

    explicit WakeWordController(const WakeWordServices& services, QObject* parent = nullptr);
    ~WakeWordController() override;

    State state() const { return state_; }

    WakeWordEngine& engine() { return *engine_; }
    PresenceMonitor& presence() { return *presence_; }
    WakeWordOverlayState& overlay() { return overlay_; }

    // Connects to the recording controller (held weakly); replaces an earlier one.
    void attach(DictationRecorder* recorder);
    // idleTimeoutMinutes <= 0: never idle. The locale is an identifier like "de-DE".
    void enable(const QString& wakeWord, double idleTimeoutMinutes, const QString& locale);
    void disable();
    // Aligns listening with the presence state.
    void reconcile();

signals:
    void stateChanged(WakeWordController::State state);

private:
    void handleDetection();
    void finishDetectionFlash();
    void handleRecording(bool isRecording);
    void handleStartFailed();
    void captureStartTimedOut();
    void endCapture();
    void resumeAfterCapture();
    void observeRecorder();
    void hideOverlay();
    void setState(State state);

    Clock& clock_;
    State state_ = State::disabled;
    std::unique_ptr<WakeWordEngine> engine_;
    std::unique_ptr<PresenceMonitor> presence_;
    WakeWordOverlayState overlay_;
    QPointer<DictationRecorder> recorder_;
    QMetaObject::Connection recordingObserver_;
    QMetaObject::Connection startFailedObserver_;
    QMetaObject::Connection countdownObserver_;
    QMetaObject::Connection liveTextObserver_;
    std::optional<bool> lastIsRecording_;  // for dropping repeated values
    std::unique_ptr<Timer> flashTimer_;
    std::unique_ptr<Timer> resumeTimer_;
    std::unique_ptr<Timer> captureStartTimer_;  // runs only while capturing before the recording began
    // Counts enables and disables, so a permission answer for an earlier one is dropped.
};

#pragma once

#include <QObject>

#include <chrono>
#include <optional>

class AppSettings;
class Clock;

// Ends a wake-word recording after the configured stretch of silence: follows
// the captured levels, counts down from the silence timeout once the level
// drops to the threshold, and says when the time is up. Main thread only.
class SilenceAutoStop : public QObject {
    Q_OBJECT
    Q_PROPERTY(double countdownSeconds READ countdownSeconds NOTIFY countdownSecondsChanged)

public:
    static constexpr float silenceLevelThreshold = 0.04f;

    SilenceAutoStop(const AppSettings& settings, Clock& clock, QObject* parent = nullptr);

    // Seconds until the stop; 0 while nothing counts down.
    double countdownSeconds() const { return countdownSeconds_; }

    // A captured level. armed: the recording may stop on silence (a wake-word
    // recording). True when the silence has lasted the whole timeout.
    bool levelMeasured(float level, bool armed);
    // A recording begins or ends: no silence and no speech heard yet.
    void reset();

signals:
    void countdownSecondsChanged();

private:
    void setCountdown(double seconds);

    const AppSettings& settings_;
    Clock& clock_;
    double countdownSeconds_ = 0;
    bool hasReceivedSpeech_ = false;
    std::optional<std::chrono::steady_clock::time_point> silenceStartedAt_;
};

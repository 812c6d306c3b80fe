#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class Clock;
class IdleTimeSource;
class ScreenLockSource;
class Timer;

// Tells whether the user is at the machine: locked (lock broadcast), idle (no
// input for the time-out, polled every 5 s) or present. Main thread only.
class PresenceMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State { present, idle, locked };
    Q_ENUM(State)
    static QString rawValue(State state);

    static constexpr std::chrono::milliseconds kPollInterval{5'000};

    PresenceMonitor(ScreenLockSource& screenLock, IdleTimeSource& idleTime, Clock& clock, QObject* parent = nullptr);
    ~PresenceMonitor() override;

    State state() const { return state_; }
    bool isScreenLocked() const { return isScreenLocked_; }
    double idleTimeoutMinutes() const { return idleTimeoutMinutes_; }
    // 0 or less turns idle detection off.
    void setIdleTimeoutMinutes(double minutes) { idleTimeoutMinutes_ = minutes; }
    void setOnStateChange(std::function<void(State)> callback) { onStateChange_ = std::move(callback); }

    void startLockObservers();
    void startPolling();
    // Computes the state now; reports it when it changed or when forced.
    void evaluate(bool force);
    // Stops the poll and the lock observers; state and lock flag are kept.
    void stop();

signals:
    void stateChanged(PresenceMonitor::State state);

private:
    ScreenLockSource& screenLock_;
    IdleTimeSource& idleTime_;
    Clock& clock_;
    State state_ = State::present;
    double idleTimeoutMinutes_ = 5.0;
    std::function<void(State)> onStateChange_;
    std::unique_ptr<Timer> pollTimer_;
    bool observingLock_ = false;
    bool isScreenLocked_ = false;
};

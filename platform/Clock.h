#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

// A timer owned by the caller; destroying it cancels it.
class Timer {
public:
    virtual ~Timer() = default;
    // Starts (or restarts) the timer; onTimeout runs on the owning thread.
    virtual void start(std::chrono::milliseconds interval, bool repeating,
                       std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Time source and timer factory, injected so tests can drive time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;                              // wall clock
    virtual std::chrono::steady_clock::time_point steadyNow() const = 0;  // for durations
    virtual std::unique_ptr<Timer> createTimer() = 0;

    // Convenience: runs onTimeout once after delay unless the returned timer is dropped.
    std::unique_ptr<Timer> singleShot(std::chrono::milliseconds delay, std::function<void()> onTimeout)
    {
        auto timer = createTimer();
        timer->start(delay, false, std::move(onTimeout));
        return timer;
    }
};

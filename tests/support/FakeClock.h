#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <memory>
#include <vector>

// A clock that moves only when a test calls advance(); due timers fire in
// deadline order as time passes them.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~FakeClock() override;

    QDateTime now() const override;
    std::chrono::steady_clock::time_point steadyNow() const override;
    std::unique_ptr<Timer> createTimer() override;

    void advance(std::chrono::milliseconds by);
    // Number of timers currently running.
    int activeTimers() const;

private:
    class FakeTimer;
    friend class FakeTimer;

    QDateTime start_;
    std::chrono::milliseconds elapsed_{0};
    std::vector<FakeTimer*> timers_;
};

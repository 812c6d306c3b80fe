#pragma once

#include "platform/Clock.h"

// The real clock: QDateTime, std::chrono::steady_clock and QTimer.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::chrono::steady_clock::time_point steadyNow() const override;
    std::unique_ptr<Timer> createTimer() override;
};

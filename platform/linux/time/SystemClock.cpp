#include "platform/linux/time/SystemClock.h"

#include <QTimer>

namespace {

class QtTimer final : public Timer {
public:
    QtTimer()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (onTimeout_) {
                // Copy first: the callback may restart or destroy this timer.
                auto callback = onTimeout_;
                callback();
            }
        });
    }

    void start(std::chrono::milliseconds interval, bool repeating,
               std::function<void()> onTimeout) override
    {
        onTimeout_ = std::move(onTimeout);
        timer_.setSingleShot(!repeating);
        timer_.start(interval);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> onTimeout_;
};

} // namespace

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

std::chrono::steady_clock::time_point SystemClock::steadyNow() const
{
    return std::chrono::steady_clock::now();
}

std::unique_ptr<Timer> SystemClock::createTimer() { return std::make_unique<QtTimer>(); }

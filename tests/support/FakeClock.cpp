#include "tests/support/FakeClock.h"

#include <algorithm>

class FakeClock::FakeTimer final : public Timer {
public:
    explicit FakeTimer(FakeClock& clock)
        : clock_(&clock)
    {
        clock_->timers_.push_back(this);
    }
    ~FakeTimer() override
    {
        if (clock_)
            std::erase(clock_->timers_, this);
    }

    void start(std::chrono::milliseconds interval, bool repeating, std::function<void()> onTimeout) override
    {
        interval_ = interval;
        repeating_ = repeating;
        onTimeout_ = std::move(onTimeout);
        deadline_ = (clock_ ? clock_->elapsed_ : std::chrono::milliseconds(0)) + interval;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    FakeClock* clock_;
    std::chrono::milliseconds interval_{0};
    std::chrono::milliseconds deadline_{0};
    bool repeating_ = false;
    bool active_ = false;
    std::function<void()> onTimeout_;
};

FakeClock::FakeClock(QDateTime start)
    : start_(std::move(start))
{
}

FakeClock::~FakeClock()
{
    for (FakeTimer* timer : timers_)
        timer->clock_ = nullptr;
}

QDateTime FakeClock::now() const { return start_.addMSecs(elapsed_.count()); }

std::chrono::steady_clock::time_point FakeClock::steadyNow() const
{
    return std::chrono::steady_clock::time_point(elapsed_);
}

std::unique_ptr<Timer> FakeClock::createTimer() { return std::make_unique<FakeTimer>(*this); }

void FakeClock::advance(std::chrono::milliseconds by)
{
    const auto target = elapsed_ + by;
    for (;;) {
        // The earliest due timer; callbacks may create, stop or delete timers.
        FakeTimer* next = nullptr;
        for (FakeTimer* timer : timers_) {
            if (timer->active_ && timer->deadline_ <= target && (!next || timer->deadline_ < next->deadline_))
                next = timer;
        }
        if (!next)
            break;
        elapsed_ = std::max(elapsed_, next->deadline_);
        if (next->repeating_ && next->interval_.count() > 0)
            next->deadline_ += next->interval_;
        else
            next->active_ = false;
        auto callback = next->onTimeout_;
        if (callback)
            callback();
    }
    elapsed_ = target;
}

int FakeClock::activeTimers() const
{
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](FakeTimer* t) { return t->active_; }));
}

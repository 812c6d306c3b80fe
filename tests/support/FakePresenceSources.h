#pragma once

#include "platform/IdleTimeSource.h"
#include "platform/ScreenLockSource.h"

// Lock broadcasts the test sends with broadcast(); counts starts and stops.
class FakeScreenLockSource final : public ScreenLockSource {
public:
    void start(Handler onChange) override
    {
        ++starts;
        handler_ = std::move(onChange);
    }
    void stop() override
    {
        ++stops;
        handler_ = nullptr;
    }
    bool isObserving() const { return static_cast<bool>(handler_); }
    void broadcast(bool locked)
    {
        if (handler_)
            handler_(locked);
    }

    int starts = 0;
    int stops = 0;

private:
    Handler handler_;
};

// Idle seconds set by the test; counts reads.
class FakeIdleTimeSource final : public IdleTimeSource {
public:
    double secondsSinceLastInput() const override
    {
        ++reads;
        return seconds;
    }
    double seconds = 0;
    mutable int reads = 0;
};

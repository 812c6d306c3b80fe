#pragma once

#include <functional>

// The desktop's screen-lock and screen-unlock broadcasts.
class ScreenLockSource {
public:
    using Handler = std::function<void(bool locked)>;

    virtual ~ScreenLockSource() = default;
    // Calls onChange on the main thread for every lock (true) or unlock (false)
    // broadcast, also when it repeats the current state. Replaces a previous handler.
    virtual void start(Handler onChange) = 0;
    // No call after stop() returns; safe to call twice.
    virtual void stop() = 0;
};

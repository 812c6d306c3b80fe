#pragma once

#include <functional>

// Access to the microphone. Desktops without a permission model grant it at once.
class MicrophonePermission {
public:
    virtual ~MicrophonePermission() = default;
    // done may run on another thread.
    virtual void requestAccess(std::function<void(bool granted)> done) = 0;
};

#pragma once

#include "platform/MicrophonePermission.h"

// Linux desktops have no microphone permission: access is always granted; a
// missing or busy device shows up when capture starts.
class DesktopMicrophonePermission final : public MicrophonePermission {
public:
    void requestAccess(std::function<void(bool granted)> done) override { done(true); }
};

#pragma once

#include "platform/IdleTimeSource.h"

struct _XDisplay;

// Input idle time from the X server's MIT-SCREEN-SAVER extension
// (XScreenSaverQueryInfo): the time since the last key, button or pointer
// event on any device. The display connection belongs to the caller.
class X11IdleTimeSource final : public IdleTimeSource {
public:
    explicit X11IdleTimeSource(_XDisplay* display);
    ~X11IdleTimeSource() override;

    X11IdleTimeSource(const X11IdleTimeSource&) = delete;
    X11IdleTimeSource& operator=(const X11IdleTimeSource&) = delete;

    bool isAvailable() const { return info_ != nullptr; }
    // 0 without a display or without the extension.
    double secondsSinceLastInput() const override;

private:
    _XDisplay* display_;
    void* info_ = nullptr;  // XScreenSaverInfo, an unnamed struct that cannot be declared here
};

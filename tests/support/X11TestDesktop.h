#pragma once

#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11WindowSystem.h"
#include "tests/support/WaitFor.h"

#include <memory>

// A test's own connection to the test desktop's X server, with its window
// manager. Header-only: its users link the Linux platform library.
class X11TestDesktop {
public:
    X11TestDesktop()
    {
        if (!connection_.isOpen())
            return;
        windows_ = std::make_unique<X11WindowSystem>(connection_.display());
        // The session's window manager may still be starting when the first test runs.
        managed_ = waitFor([&] { return windows_->hasWindowManager(); });
    }

    // Why the desktop cannot be used; empty when it can.
    const char* missing() const { return !connection_.isOpen() ? "no X display" : !managed_ ? "no EWMH window manager" : ""; }
    _XDisplay* display() const { return connection_.display(); }
    X11WindowSystem& windows() { return *windows_; }

private:
    X11Connection connection_;
    std::unique_ptr<X11WindowSystem> windows_;
    bool managed_ = false;
};

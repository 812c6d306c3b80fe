#include "platform/linux/x11/XErrorTrap.h"

#include <X11/Xlib.h>

namespace {
// Xlib's handler takes no user data; this is the innermost trap of the thread.
thread_local XErrorTrap* activeTrap = nullptr;
}

struct XErrorTrapHandler {
    static int handle(Display* display, XErrorEvent* event)
    {
        for (XErrorTrap* trap = activeTrap; trap; trap = trap->outer_) {
            if (trap->display_ != display)
                continue;
            if (trap->firstError_.isEmpty()) {
                char text[256] = {};
                XGetErrorText(display, event->error_code, text, sizeof text);
                trap->firstError_ = QString::fromLocal8Bit(text);
            }
            return 0;
        }
        // The outermost trap holds the handler that was installed before any trap.
        XErrorTrap* outermost = activeTrap;
        while (outermost && outermost->outer_)
            outermost = outermost->outer_;
        auto previous = outermost ? reinterpret_cast<XErrorHandler>(outermost->previous_) : nullptr;
        return previous ? previous(display, event) : 0;
    }
};

XErrorTrap::XErrorTrap(Display* display)
    : display_(display)
    , previous_(reinterpret_cast<AnyFunction>(XSetErrorHandler(&XErrorTrapHandler::handle)))
    , outer_(activeTrap)
{
    activeTrap = this;
}

XErrorTrap::~XErrorTrap()
{
    XSync(display_, False);
    activeTrap = outer_;
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

QString XErrorTrap::sync()
{
    XSync(display_, False);
    return firstError_;
}

#include "platform/linux/x11/X11IdleTimeSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

X11IdleTimeSource::X11IdleTimeSource(_XDisplay* display)
    : display_(display)
{
    int eventBase = 0;
    int errorBase = 0;
    if (display_ && XScreenSaverQueryExtension(display_, &eventBase, &errorBase))
        info_ = XScreenSaverAllocInfo();
}

X11IdleTimeSource::~X11IdleTimeSource()
{
    if (info_)
        XFree(info_);
}

double X11IdleTimeSource::secondsSinceLastInput() const
{
    auto* info = static_cast<XScreenSaverInfo*>(info_);
    if (!info || !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info))
        return 0.0;
    return double(info->idle) / 1000.0;
}

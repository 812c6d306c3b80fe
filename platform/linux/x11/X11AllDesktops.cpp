#include "platform/linux/x11/X11AllDesktops.h"

#include <QGuiApplication>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr unsigned long allDesktops = 0xFFFFFFFF;
constexpr long netWmStateAdd = 1;
constexpr long sourceApplication = 1;

void sendToRoot(Display* display, ::Window window, Atom type, long l0, long l1, long l2)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = sourceApplication;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

} // namespace

void X11AllDesktops::apply(QWindow* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window)
        return;
    Display* display = x11->display();
    const auto id = static_cast<::Window>(window->winId());
    const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);

    if (window->isVisible()) {
        // A mapped window belongs to the window manager: ask it.
        sendToRoot(display, id, desktop, static_cast<long>(allDesktops), sourceApplication, 0);
        sendToRoot(display, id, state, netWmStateAdd, static_cast<long>(sticky), 0);
    } else {
        const unsigned long value = allDesktops;
        XChangeProperty(display, id, desktop, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XChangeProperty(display, id, state, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(&sticky), 1);
    }
    XFlush(display);
}

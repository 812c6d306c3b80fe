#include "platform/linux/x11/X11Connection.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QSocketNotifier>

#include <X11/Xlib.h>

#include <vector>

X11Connection::X11Connection(const QByteArray& displayName, QObject* parent)
    : QObject(parent)
{
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName;
    if (name.isEmpty()) {
        unavailableReason_ = QStringLiteral("no X display (DISPLAY is not set)");
        return;
    }
    display_ = XOpenDisplay(name.constData());
    if (!display_) {
        unavailableReason_ = QStringLiteral("cannot open X display \"%1\"").arg(QString::fromLocal8Bit(name));
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &X11Connection::dispatchPendingEvents);
    // Any user's round trip may leave events in Xlib's queue; hand them out
    // before the loop sleeps, or they would wait for the next byte on the socket.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &X11Connection::dispatchQueuedEvents);
}

X11Connection::~X11Connection()
{
    if (!display_)
        return;
    notifier_.reset();
    XCloseDisplay(display_);
}

int X11Connection::addEventHandler(EventHandler handler)
{
    const int id = nextHandlerId_++;
    handlers_.emplace(id, std::move(handler));
    return id;
}

void X11Connection::removeEventHandler(int id)
{
    handlers_.erase(id);
}

void X11Connection::dispatchPendingEvents()
{
    QPointer<X11Connection> alive(this);
    // XPending also reads what has arrived on the socket without blocking.
    while (alive && display_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        dispatch(event);
    }
}

void X11Connection::dispatchQueuedEvents()
{
    QPointer<X11Connection> alive(this);
    while (alive && display_ && XEventsQueued(display_, QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        dispatch(event);
    }
}

void X11Connection::dispatch(const XEvent& event)
{
    QPointer<X11Connection> alive(this);
    std::vector<int> ids;
    ids.reserve(handlers_.size());
    for (const auto& [id, handler] : handlers_)
        ids.push_back(id);
    for (int id : ids) {
        if (!alive)
            return;
        const auto it = handlers_.find(id);
        if (it == handlers_.end())
            continue;
        // A copy: the handler may remove itself while it runs.
        const EventHandler handler = it->second;
        handler(event);
    }
}

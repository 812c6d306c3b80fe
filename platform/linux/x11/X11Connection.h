#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

struct _XDisplay;
union _XEvent;
class QSocketNotifier;

// The process's one connection to the X server, shared by every X11 service
// (hot keys, window control, typing). It alone reads events, in the main
// thread's event loop, and hands each to every handler, so one user's read
// never swallows another's event. Main thread only. Kept free of Xlib
// headers, whose macros (None, Status, Bool) clash with Qt's.
class X11Connection final : public QObject {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const _XEvent& event)>;

    // An empty display name means $DISPLAY. Without a display the connection
    // stays closed and unavailableReason() says why.
    explicit X11Connection(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~X11Connection() override;

    // The Display*; null when no display could be opened.
    _XDisplay* display() const { return display_; }
    bool isOpen() const { return display_ != nullptr; }
    QString unavailableReason() const { return unavailableReason_; }

    // Handlers run on the main thread for every event; a handler may remove
    // itself or others. Returns the id for removeEventHandler.
    int addEventHandler(EventHandler handler);
    void removeEventHandler(int id);

    // Hands out events that a round trip (XSync, a reply) has already read
    // into Xlib's queue, where the socket notifier cannot see them.
    void dispatchQueuedEvents();

private:
    void dispatchPendingEvents();
    void dispatch(const _XEvent& event);

    _XDisplay* display_ = nullptr;
    QString unavailableReason_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, EventHandler> handlers_;
    int nextHandlerId_ = 1;
};

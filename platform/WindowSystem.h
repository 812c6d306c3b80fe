#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// One top-level application window as the window manager manages it.
struct SystemWindow {
    quint64 id = 0;            // the window number
    qint64 pid = 0;            // owning process; 0 when the window does not say
    QString instanceName;      // first part of WM_CLASS
    QString className;         // second part of WM_CLASS
    QString applicationId;     // desktop-file id the window names itself, when it does
    QString title;             // empty when the window has none
    QRect frame;               // client area (no decorations) in root coordinates, device pixels
    std::optional<qint64> desktop;  // virtual desktop; WindowSystem::allDesktops for sticky windows
    bool isViewable = false;   // mapped (on the current desktop and not minimised)
};

// The desktop's window manager: listing, moving and focusing application windows.
// All calls are synchronous and made on the main thread.
class WindowSystem {
public:
    static constexpr qint64 allDesktops = 0xFFFFFFFF;

    virtual ~WindowSystem() = default;

    // True when a window manager that supports the standard hints runs.
    virtual bool hasWindowManager() = 0;
    // Managed normal windows in the manager's client order.
    virtual QList<SystemWindow> managedWindows() = 0;
    // One window, when it still exists.
    virtual std::optional<SystemWindow> window(quint64 id) = 0;
    // Managed windows from bottom to top.
    virtual QList<quint64> stackingOrder() = 0;
    virtual std::optional<qint64> currentDesktop() = 0;
    // Names of the properties set on the window, for diagnostics.
    virtual QStringList propertyNames(quint64 id) = 0;

    // Requests to the window manager; false with a reason when the request could
    // not be sent (e.g. the window is gone). The manager applies them a moment later.
    virtual bool setPosition(quint64 id, const QPoint& clientTopLeft, QString* error) = 0;
    virtual bool setSize(quint64 id, const QSize& clientSize, QString* error) = 0;
    virtual bool moveToDesktop(quint64 id, qint64 desktop, QString* error) = 0;
    virtual bool activate(quint64 id, QString* error) = 0;
    // The window that has the keyboard focus, when the manager says.
    virtual std::optional<quint64> activeWindow() = 0;
};

#pragma once

#include "platform/WindowSystem.h"

#include <QByteArray>
#include <QHash>

struct _XDisplay;

// Windows of an EWMH window manager over an Xlib connection owned by the caller.
// Frames are the client area in root coordinates; moves and resizes go to the
// manager as _NET_MOVERESIZE_WINDOW, with the decorations' extents taken off,
// so a frame read here and written back lands on the same pixels.
class X11WindowSystem final : public WindowSystem {
public:
    explicit X11WindowSystem(_XDisplay* display);

    bool hasWindowManager() override;
    QList<SystemWindow> managedWindows() override;
    std::optional<SystemWindow> window(quint64 id) override;
    QList<quint64> stackingOrder() override;
    std::optional<qint64> currentDesktop() override;
    QStringList propertyNames(quint64 id) override;
    bool setPosition(quint64 id, const QPoint& clientTopLeft, QString* error) override;
    bool setSize(quint64 id, const QSize& clientSize, QString* error) override;
    bool moveToDesktop(quint64 id, qint64 desktop, QString* error) override;
    bool activate(quint64 id, QString* error) override;
    std::optional<quint64> activeWindow() override;

private:
    unsigned long atom(const char* name);
    QList<quint64> windowList(unsigned long window, const char* property);
    std::optional<quint64> cardinal(unsigned long window, const char* property);
    QList<quint64> cardinals(unsigned long window, const char* property);
    QList<unsigned long> atomList(unsigned long window, const char* property);
    QString utf8Property(unsigned long window, const char* property);
    QString textProperty(unsigned long window, unsigned long property);
    bool isNormal(unsigned long window);
    std::optional<SystemWindow> read(unsigned long window);
    bool exists(unsigned long window, QString* error);
    bool sendToManager(unsigned long window, const char* message, const long (&data)[5], QString* error);

    _XDisplay* display_;
    unsigned long root_;
    QHash<QByteArray, unsigned long> atoms_;
};

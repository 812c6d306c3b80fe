#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

// One display, in the same device-pixel root coordinates as window frames.
struct ScreenDescription {
    QRect frame;
    bool isPrimary = false;
    double scaleFactor = 1.0;  // device pixels per logical pixel
    QString name;
};

// The displays in the platform's order.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    virtual QList<ScreenDescription> screens() = 0;
    // onChange runs on the main thread after a display was added or removed or
    // changed its frame or primary role. One handler; a new one replaces the old.
    virtual void setChangeHandler(std::function<void()> onChange) = 0;
};

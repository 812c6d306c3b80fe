#pragma once

#include <QList>
#include <QRect>
#include <QString>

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
};

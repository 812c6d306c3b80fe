#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

// One display as scanned; the id is fresh at every scan and carries no identity.
struct MonitorInfo {
    QUuid id;
    qint64 index = 0;        // position in the platform's screen list
    QRectF frame;            // screen coordinates, stored as read
    bool isPrimary = false;
    QSizeF resolution;       // size in points, equal to the size of frame
    double scaleFactor = 1.0;
    QString name;

    // Frame, primary flag, scale and name do not take part in equality.
    friend bool operator==(const MonitorInfo& a, const MonitorInfo& b)
    {
        return a.id == b.id && a.index == b.index && a.resolution.width() == b.resolution.width()
            && a.resolution.height() == b.resolution.height();
    }
};

using MonitorList = QList<MonitorInfo>;

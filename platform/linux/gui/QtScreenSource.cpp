#include "platform/linux/gui/QtScreenSource.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

QRect QtScreenSource::toDevicePixels(const QRect& logicalGeometry, double devicePixelRatio)
{
    return QRect(logicalGeometry.topLeft(),
                 QSize(static_cast<int>(std::lround(logicalGeometry.width() * devicePixelRatio)),
                       static_cast<int>(std::lround(logicalGeometry.height() * devicePixelRatio))));
}

QList<ScreenDescription> QtScreenSource::screens()
{
    QList<ScreenDescription> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        ScreenDescription d;
        d.scaleFactor = screen->devicePixelRatio();
        d.frame = toDevicePixels(screen->geometry(), d.scaleFactor);
        d.isPrimary = screen == primary;
        d.name = screen->name();
        result.append(d);
    }
    return result;
}

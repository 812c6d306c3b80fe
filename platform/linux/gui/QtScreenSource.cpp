#include "platform/linux/gui/QtScreenSource.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

QtScreenSource::QtScreenSource() = default;

QtScreenSource::~QtScreenSource() = default;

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

void QtScreenSource::setChangeHandler(std::function<void()> onChange)
{
    onChange_ = std::move(onChange);
    if (watcher_ || !qGuiApp)
        return;
    watcher_ = std::make_unique<QObject>();
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, watcher_.get(), [this](QScreen* screen) {
        watch(screen);
        changed();
    });
    // Qt reports a removal before the screen leaves its list: look once the event is done.
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, watcher_.get(),
                     [this] { QMetaObject::invokeMethod(watcher_.get(), [this] { changed(); }, Qt::QueuedConnection); });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, watcher_.get(), [this] { changed(); });
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
}

void QtScreenSource::watch(QScreen* screen)
{
    QObject::connect(screen, &QScreen::geometryChanged, watcher_.get(), [this] { changed(); });
}

void QtScreenSource::changed()
{
    if (onChange_)
        onChange_();
}

#pragma once

#include "platform/ScreenSource.h"

#include <QObject>

#include <memory>

class QScreen;

// The displays as Qt knows them, converted from Qt's logical pixels into the
// device pixels of the X root window, so monitor frames and window frames share
// one coordinate space whatever QT_SCALE_FACTOR says. This is the only place
// where the two kinds of pixel meet.
class QtScreenSource final : public ScreenSource {
public:
    QtScreenSource();
    ~QtScreenSource() override;

    QList<ScreenDescription> screens() override;
    void setChangeHandler(std::function<void()> onChange) override;

    // Qt keeps a screen's top-left corner at its device position and divides only
    // its size by the device pixel ratio.
    static QRect toDevicePixels(const QRect& logicalGeometry, double devicePixelRatio);

private:
    void watch(QScreen* screen);
    void changed();

    // Receiver of the Qt signals; dropping it disconnects them all.
    std::unique_ptr<QObject> watcher_;
    std::function<void()> onChange_;
};

#pragma once

// Header-only so the support library does not link Qt Widgets.
#include "tests/support/WaitFor.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QList>
#include <QRect>
#include <QWidget>

namespace settle_detail {

inline QList<QRect> geometries(QWidget* widget)
{
    QList<QRect> result{widget->geometry()};
    for (QWidget* child : widget->findChildren<QWidget*>())
        result.append(child->isVisible() ? child->geometry() : QRect());
    return result;
}

inline bool animating(QWidget* widget)
{
    for (QAbstractAnimation* animation : widget->findChildren<QAbstractAnimation*>()) {
        if (animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1)
            return true;
    }
    return false;
}

} // namespace settle_detail

// Runs the event loop until the widget's pending layouts are done and its
// finite animations (a switch sliding over) have ended, so that a picture or
// a size check sees the final state; endless ones (a pulsing dot) are not
// waited for. False when it is still moving after timeoutMs.
[[nodiscard]] inline bool settleWidget(QWidget* widget, int timeoutMs = 5000)
{
    QList<QRect> before;
    return waitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QList<QRect> now = settle_detail::geometries(widget);
            const bool still = now == before && !settle_detail::animating(widget);
            before = now;
            return still;
        },
        timeoutMs);
}

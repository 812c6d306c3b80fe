#include "tests/support/SettleWidget.h"

#include "tests/support/WaitFor.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QList>
#include <QRect>
#include <QWidget>

namespace {

QList<QRect> geometries(QWidget* widget)
{
    QList<QRect> result{widget->geometry()};
    for (QWidget* child : widget->findChildren<QWidget*>())
        result.append(child->isVisible() ? child->geometry() : QRect());
    return result;
}

bool animating(QWidget* widget)
{
    for (QAbstractAnimation* animation : widget->findChildren<QAbstractAnimation*>()) {
        if (animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1)
            return true;
    }
    return false;
}

} // namespace

bool settleWidget(QWidget* widget, int timeoutMs)
{
    QList<QRect> before;
    return waitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QList<QRect> now = geometries(widget);
            const bool still = now == before && !animating(widget);
            before = now;
            return still;
        },
        timeoutMs);
}

#include "ui/ToggleSwitch.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::setOn(bool on)
{
    if (on == on_)
        return;
    on_ = on;
    if (!isVisible()) {
        knob_ = on_ ? 1.0 : 0.0;
        update();
        return;
    }
    // A short overshooting slide, like a spring.
    auto* slide = new QVariantAnimation(this);
    slide->setStartValue(knob_);
    slide->setEndValue(on_ ? 1.0 : 0.0);
    slide->setDuration(220);
    slide->setEasingCurve(QEasingCurve::OutBack);
    connect(slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        knob_ = v.toDouble();
        update();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor off(255, 255, 255, 45);
    QColor on(Theme::accent);
    const double t = std::clamp(knob_, 0.0, 1.0);
    QColor fill = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * t, off.greenF() + (on.greenF() - off.greenF()) * t,
                                   off.blueF() + (on.blueF() - off.blueF()) * t, off.alphaF() + (on.alphaF() - off.alphaF()) * t);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const double d = track.height() - 4;
    const double x = track.left() + 2 + (track.width() - 4 - d) * knob_;
    painter.setBrush(QColor(255, 255, 255, isEnabled() ? 240 : 120));
    painter.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

#include "ui/StatusDot.h"

#include <QPainter>
#include <QVariantAnimation>

StatusDot::StatusDot(QWidget* parent)
    : QWidget(parent)
    , pulse_(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    // 1.0 → 1.3 → 1.0 over 1.6 s: 0.8 s each way, eased.
    pulse_->setStartValue(1.0);
    pulse_->setKeyValueAt(0.5, 1.3);
    pulse_->setEndValue(1.0);
    pulse_->setDuration(1600);
    pulse_->setEasingCurve(QEasingCurve::InOutSine);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toDouble();
        update();
    });
}

void StatusDot::setRecording(bool recording)
{
    if (recording == recording_)
        return;
    recording_ = recording;
    if (recording_) {
        pulse_->start();
    } else {
        pulse_->stop();
        scale_ = 1.0;
    }
    update();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF center = QRectF(rect()).center();
    const double radius = 3.5 * scale_;
    if (recording_) {
        painter.setBrush(QColor(255, 59, 48, 70));
        painter.drawEllipse(center, radius + 2.5, radius + 2.5);
        painter.setBrush(QColor(255, 59, 48));
    } else {
        painter.setBrush(QColor(150, 150, 150, 153));
    }
    painter.drawEllipse(center, radius, radius);
}

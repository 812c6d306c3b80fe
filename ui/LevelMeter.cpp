/*
 * Paints barCount rounded bars, lit by the level stored through setLevel; each bar's color and
 * threshold follow from its index alone, so painting needs only that level.
 */
#include "ui/LevelMeter.h"

#include <QPainter>

namespace {
constexpr int barWidth = 12;
constexpr int barHeight = 16;
constexpr int barGap = 3;
} // namespace

LevelMeter::LevelMeter(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("levelMeter"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LevelMeter::setLevel(float level)
{
    if (level == level_)
        return;
    level_ = level;
    update();
}

QColor LevelMeter::barColor(int bar)
{
    const double t = threshold(bar);
    if (t < 0.5)
        return QColor::fromRgbF(1.0f, 0.478f, 0.0f);
    if (t < 0.8)
        return QColor::fromRgbF(1.0f, 0.55f, 0.15f);
    return QColor::fromRgbF(1.0f, 0.35f, 0.2f);
}

// Natural width is 20 bars of 12 pixels plus 19 gaps of 3 pixels: 20 * 15 - 3 = 297 pixels.
QSize LevelMeter::sizeHint() const { return {barCount * (barWidth + barGap) - barGap, barHeight}; }

void LevelMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The bars share the width when the window is wider or narrower than their natural size.
    const double step = static_cast<double>(width() + barGap) / barCount;
    // Example: at width 150, step = (150 + 3) / 20 = 7.65, so each bar is 4.65 wide; at width 400,
    // step is 20.15 but bars stay 12 wide.
    const double w = std::min<double>(barWidth, step - barGap);
    for (int i = 0; i < barCount; ++i) {
        QColor color = barColor(i);
        color.setAlphaF(isLit(i, level_) ? 1.0f : 0.15f);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(i * step, 0, w, barHeight), 2, 2);
    }
}

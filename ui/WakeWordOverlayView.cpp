#include "ui/WakeWordOverlayView.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPadding = 14;
constexpr double kIconSize = 44;
constexpr double kSpacing = 12;
constexpr int kFadeMs = 200;
constexpr int kPulseMs = 1400;

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

} // namespace

WakeWordOverlayView::WakeWordOverlayView(WakeWordOverlayState& state, QWidget* parent)
    : QWidget(parent)
    , state_(&state)
    , fade_(new QVariantAnimation(this))
    , pulse_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kWidth, kHeight);

    fade_->setDuration(kFadeMs);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
    pulse_->setStartValue(0.0);
    pulse_->setEndValue(2 * std::numbers::pi);
    pulse_->setDuration(kPulseMs);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        phase_ = value.toDouble();
        update();
    });

    connect(&state, &WakeWordOverlayState::visualChanged, this, &WakeWordOverlayView::fadeTo);
    connect(&state, &WakeWordOverlayState::countdownChanged, this, qOverload<>(&QWidget::update));
    connect(&state, &WakeWordOverlayState::liveTextChanged, this, qOverload<>(&QWidget::update));
    // Made on the first show: that visual fades in too.
    fadeTo(state.visual());
}

WakeWordOverlayView::~WakeWordOverlayView() = default;

QString WakeWordOverlayView::title(Visual visual)
{
    switch (visual) {
    case Visual::hidden:
        return {};
    case Visual::listening:
        return QString::fromUtf8("höre zu");
    case Visual::detected:
        return QStringLiteral("Hey Vorni");
    case Visual::capturing:
        return QStringLiteral("Spreche jetzt");
    case Visual::processing:
        return QStringLiteral("Verarbeite");
    }
    return {};
}

QString WakeWordOverlayView::subtitle(Visual visual, const QString& liveText)
{
    if (visual == Visual::capturing)
        return liveText.isEmpty() ? QStringLiteral("Pause stoppt die Aufnahme") : liveText.right(kLiveTextCharacters);
    if (visual == Visual::processing)
        return QString::fromUtf8("Whisper läuft …");
    return {};
}

QString WakeWordOverlayView::countdownLabel(double countdown)
{
    // NaN counts as nothing left.
    const double whole = std::ceil(countdown);
    const long long seconds = whole > 0 ? static_cast<long long>(whole) : 0;
    return seconds == 0 ? QString::fromUtf8("•") : QString::number(seconds);
}

std::pair<QColor, QColor> WakeWordOverlayView::gradient(Visual visual)
{
    switch (visual) {
    case Visual::hidden:
        return {Qt::transparent, Qt::transparent};
    case Visual::listening:
        return {rgb(0.34, 0.27, 0.81), rgb(0.0, 0.9, 0.9)};
    case Visual::detected:
        return {rgb(1.0, 0.48, 0.0), rgb(1.0, 0.72, 0.55)};
    case Visual::capturing:
        return {rgb(0.48, 0.3, 0.95), rgb(0.34, 0.27, 0.81)};
    case Visual::processing:
        return {rgb(0.0, 0.9, 0.9), rgb(0.34, 0.27, 0.81)};
    }
    return {Qt::transparent, Qt::transparent};
}

void WakeWordOverlayView::finishFade()
{
    fade_->stop();
    opacity_ = state_ && state_->visual() != Visual::hidden ? 1.0 : 0.0;
    update();
}

void WakeWordOverlayView::fadeTo(Visual visual)
{
    fade_->stop();
    fade_->setStartValue(opacity_);
    fade_->setEndValue(visual == Visual::hidden ? 0.0 : 1.0);
    fade_->start();
    update();
}

void WakeWordOverlayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (pulse_->state() != QAbstractAnimation::Running)
        pulse_->start();
}

void WakeWordOverlayView::paintEvent(QPaintEvent*)
{
    if (!state_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(opacity_);

    // The colours of the visual being shown; while fading out the last one stays.
    const Visual visual = state_->visual();
    const QRectF capsule = QRectF(rect()).adjusted(1, 1, -1, -1);
    const auto [first, second] = gradient(visual);
    QLinearGradient fill(capsule.topLeft(), capsule.bottomRight());
    fill.setColorAt(0, first);
    fill.setColorAt(1, second);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(path, fill);
    QColor outline(Qt::white);
    outline.setAlphaF(0.35f);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);

    const QRectF icon(capsule.left() + kPadding, capsule.center().y() - kIconSize / 2, kIconSize, kIconSize);
    if (visual == Visual::capturing)
        paintCountdown(painter, icon);
    else
        paintPulse(painter, icon);

    const double textLeft = icon.right() + kSpacing;
    const double textWidth = capsule.right() - kPadding - textLeft;
    QFont titleFont = font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    QFont subtitleFont = font();
    subtitleFont.setPixelSize(11);
    subtitleFont.setWeight(QFont::Medium);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);

    const QString titleText = titleMetrics.elidedText(title(visual), Qt::ElideRight, textWidth);
    // The end of the live text matters most: it is cut at the front.
    const QString subtitleText =
        subtitleMetrics.elidedText(subtitle(visual, state_->liveText()), Qt::ElideLeft, textWidth);
    const double gap = 2;
    const double blockHeight =
        titleMetrics.height() + (subtitleText.isEmpty() ? 0 : gap + subtitleMetrics.height());
    double y = capsule.center().y() - blockHeight / 2;

    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, titleText);
    if (!subtitleText.isEmpty()) {
        y += titleMetrics.height() + gap;
        QColor subtitleColour(Qt::white);
        subtitleColour.setAlphaF(0.85f);
        painter.setFont(subtitleFont);
        painter.setPen(subtitleColour);
        painter.drawText(QRectF(textLeft, y, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleText);
    }
}

void WakeWordOverlayView::paintPulse(QPainter& painter, const QRectF& box) const
{
    const QPointF centre = box.center();
    painter.save();
    painter.setPen(Qt::NoPen);
    const double glowScale = 1 + 0.22 * std::sin(phase_);
    QColor glowColour(Qt::white);
    glowColour.setAlphaF(0.45f);
    // A glow from radius 6 (full) to 28 (clear), scaled with the pulse.
    const double outer = 28 * glowScale;
    QRadialGradient glow(centre, outer);
    glow.setColorAt(0, glowColour);
    glow.setColorAt(6.0 / 28.0, glowColour);
    glow.setColorAt(1, Qt::transparent);
    painter.setBrush(glow);
    painter.drawEllipse(centre, outer, outer);

    const double dot = 8 * (1 + 0.18 * std::sin(1.3 * phase_));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, dot, dot);
    painter.restore();
}

void WakeWordOverlayView::paintCountdown(QPainter& painter, const QRectF& box) const
{
    painter.save();
    const double line = 2.5;
    const QRectF ring = box.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QColor track(Qt::white);
    track.setAlphaF(0.25f);
    painter.setBrush(track);
    painter.setPen(QPen(Qt::white, line));
    painter.drawEllipse(ring);

    QFont digits = font();
    digits.setPixelSize(18);
    digits.setBold(true);
    digits.setStyleHint(QFont::SansSerif);
    painter.setFont(digits);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, countdownLabel(state_->countdown()));
    painter.restore();
}

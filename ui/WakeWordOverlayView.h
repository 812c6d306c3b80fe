#pragma once

#include "wakeword/WakeWordOverlayState.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <utility>

class QVariantAnimation;

// Draws the wake-word overlay's capsule for the state it observes: gradient,
// icon (pulse, or the silence countdown while capturing), title and subtitle.
// Fades in and out over 0.2 s on visual changes; the pulse repeats every 1.4 s.
class WakeWordOverlayView : public QWidget {
    Q_OBJECT
public:
    using Visual = WakeWordOverlayState::Visual;
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 84;
    static constexpr int kLiveTextCharacters = 80;

    explicit WakeWordOverlayView(WakeWordOverlayState& state, QWidget* parent = nullptr);
    ~WakeWordOverlayView() override;

    static QString title(Visual visual);
    // Empty when the visual has no subtitle line.
    static QString subtitle(Visual visual, const QString& liveText);
    // The whole seconds left, at least 0; "•" at 0.
    static QString countdownLabel(double countdown);
    // Top-leading and bottom-trailing colours; transparent for hidden.
    static std::pair<QColor, QColor> gradient(Visual visual);

    double opacity() const { return opacity_; }
    double phase() const { return phase_; }
    // Jumps the fade to its end, for pictures of a settled view.
    void finishFade();

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fadeTo(Visual visual);
    void paintPulse(QPainter& painter, const QRectF& box) const;
    void paintCountdown(QPainter& painter, const QRectF& box) const;

    QPointer<WakeWordOverlayState> state_;
    double opacity_ = 0;
    double phase_ = 0;
    QVariantAnimation* fade_ = nullptr;
    QVariantAnimation* pulse_ = nullptr;
};

#pragma once

#include <QObject>
#include <QString>

// What the wake-word overlay shows: the phase, the silence countdown and the
// live transcript. The controller writes it; the overlay window observes it.
// Main thread only.
class WakeWordOverlayState : public QObject {
    Q_OBJECT
    Q_PROPERTY(Visual visual READ visual NOTIFY visualChanged)
    Q_PROPERTY(double countdown READ countdown WRITE setCountdown NOTIFY countdownChanged)
    Q_PROPERTY(QString liveText READ liveText WRITE setLiveText NOTIFY liveTextChanged)

public:
    enum class Visual { hidden, listening, detected, capturing, processing };
    Q_ENUM(Visual)

    using QObject::QObject;

    Visual visual() const { return visual_; }
    double countdown() const { return countdown_; }
    QString liveText() const { return liveText_; }

    // Sets the visual and asks the window to show it (or to order out for hidden),
    // also when it is already the current one: every show places the window anew.
    void show(Visual visual);
    void hide() { show(Visual::hidden); }
    void setCountdown(double seconds);
    void setLiveText(const QString& text);

signals:
    void visualChanged(WakeWordOverlayState::Visual visual);
    void showRequested(WakeWordOverlayState::Visual visual);
    void countdownChanged(double seconds);
    void liveTextChanged(const QString& text);

private:
    Visual visual_ = Visual::hidden;
    double countdown_ = 0;
    QString liveText_;
};

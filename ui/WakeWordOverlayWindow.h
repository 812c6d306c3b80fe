#pragma once

#include "wakeword/WakeWordOverlayState.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWindow;
class WakeWordOverlayView;

// The wake-word overlay's floating panel: a 280 × 84 capsule centred near the
// bottom of the primary screen, above other windows, never focused, clicks
// passing through. Made on the first show of a visual other than hidden and
// reused after that; each show places it anew. Follows the state it is given.
class WakeWordOverlayWindow : public QObject {
    Q_OBJECT
public:
    using Visual = WakeWordOverlayState::Visual;
    static constexpr int kBottomMargin = 100;

    // keepOnAllDesktops: applied to the native window before it is mapped and
    // again once it is exposed (window managers read the hints at different times).
    WakeWordOverlayWindow(WakeWordOverlayState& state, std::function<void(QWindow*)> keepOnAllDesktops = {},
                          QObject* parent = nullptr);
    ~WakeWordOverlayWindow() override;

    // Null until the first show.
    WakeWordOverlayView* panel() const;

    void show(Visual visual) { state_.show(visual); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present(Visual visual);
    void createPanel();
    void place();

    WakeWordOverlayState& state_;
    std::function<void(QWindow*)> keepOnAllDesktops_;
    QPointer<WakeWordOverlayView> panel_;
    bool applyOnExpose_ = false;
};

#pragma once

class QWidget;

// Runs the event loop until the widget's pending layouts are done and its
// finite animations (a switch sliding over) have ended, so that a picture or
// a size check sees the final state; endless ones (a pulsing dot) are not
// waited for. False when it is still moving after timeoutMs.
[[nodiscard]] bool settleWidget(QWidget* widget, int timeoutMs = 5000);

#include "wakeword/WakeWordOverlayState.h"

#include "common/ChangeNotify.h"

void WakeWordOverlayState::show(Visual visual)
{
    const bool changed = visual_ != visual;
    visual_ = visual;
    if (changed)
        emit visualChanged(visual);
    emit showRequested(visual);
}

void WakeWordOverlayState::setCountdown(double seconds)
{
    changeAndNotify(this, countdown_, seconds, &WakeWordOverlayState::countdownChanged, seconds);
}

void WakeWordOverlayState::setLiveText(const QString& text)
{
    changeAndNotify(this, liveText_, text, &WakeWordOverlayState::liveTextChanged, text);
}

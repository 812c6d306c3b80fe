#include "wakeword/WakeWordOverlayState.h"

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
    if (countdown_ == seconds)
        return;
    countdown_ = seconds;
    emit countdownChanged(seconds);
}

void WakeWordOverlayState::setLiveText(const QString& text)
{
    if (liveText_ == text)
        return;
    liveText_ = text;
    emit liveTextChanged(text);
}

#include "dictation/SilenceAutoStop.h"

#include "common/ChangeNotify.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"

#include <algorithm>

SilenceAutoStop::SilenceAutoStop(const AppSettings& settings, Clock& clock, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , clock_(clock)
{
}

void SilenceAutoStop::reset()
{
    setCountdown(0.0);
    hasReceivedSpeech_ = false;
    silenceStartedAt_.reset();
}

bool SilenceAutoStop::levelMeasured(float level, bool armed)
{
    if (!settings_.autoStopOnSilence() || !armed) {
        setCountdown(0.0);
        return false;
    }
    if (level > silenceLevelThreshold) {
        hasReceivedSpeech_ = true;
        silenceStartedAt_.reset();
        setCountdown(0.0);
        return false;
    }

    const auto now = clock_.steadyNow();
    if (!silenceStartedAt_)
        silenceStartedAt_ = now;
    const double timeout = settings_.silenceTimeoutSeconds();
    const double remaining = std::max(0.0, timeout - std::chrono::duration<double>(now - *silenceStartedAt_).count());
    setCountdown(remaining);
    if (remaining > 0)
        return false;
    qCInfo(lcDictation).noquote() << QStringLiteral("🔇 Auto-stop: ") + QString::number(timeout)
              + QStringLiteral("s of silence (wake-word, hasReceivedSpeech=")
              + (hasReceivedSpeech_ ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")");
    silenceStartedAt_.reset();
    setCountdown(0.0);
    return true;
}

void SilenceAutoStop::setCountdown(double seconds)
{
    changeAndNotify(this, countdownSeconds_, seconds, &SilenceAutoStop::countdownSecondsChanged);
}

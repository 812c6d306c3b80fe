#pragma once

#include <QString>

// Why a recording was started.
enum class RecordingTrigger { wakeWord, userInitiated };

inline QString recordingTriggerName(RecordingTrigger trigger)
{
    return trigger == RecordingTrigger::wakeWord ? QStringLiteral("wakeWord") : QStringLiteral("userInitiated");
}

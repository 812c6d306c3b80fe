#pragma once

#include <QString>

// Where dictation stands: a start under way, the microphone recording, or a
// stopped recording whose text is still being finished and delivered.
enum class DictationState { idle, starting, recording, processing };

// The name scripts see ("idle", "starting", "recording", "processing").
inline QString dictationStateName(DictationState state)
{
    switch (state) {
    case DictationState::starting:
        return QStringLiteral("starting");
    case DictationState::recording:
        return QStringLiteral("recording");
    case DictationState::processing:
        return QStringLiteral("processing");
    case DictationState::idle:
        break;
    }
    return QStringLiteral("idle");
}

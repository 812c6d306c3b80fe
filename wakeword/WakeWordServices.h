#pragma once

#include <functional>
#include <memory>

class AudioInput;
class Clock;
class IdleTimeSource;
class ScreenLockSource;
class SpeechRecognizerFactory;

// What the wake-word engine and the presence monitor need from the desktop.
// The engine gets a microphone of its own: starting the dictation's input
// would stop a capture that is running on it.
struct WakeWordServices {
    SpeechRecognizerFactory& recognizers;
    std::function<std::unique_ptr<AudioInput>()> createAudioInput;
    Clock& clock;
    ScreenLockSource& screenLock;
    IdleTimeSource& idleTime;
};

#pragma once

#include "protocol/DaemonPaths.h"

#include <QString>

#include <functional>
#include <memory>

class AppSettings;
class AudioInput;
class Clock;
class ProcessRunner;
class SpeechRecognizerFactory;
class TerminalAutomation;
class UnixSocketClient;

// What the Claude side works with; the application wires the real services,
// tests pass temporary paths and fakes. Pointers are not owned; all are required.
struct ClaudeServices {
    DaemonPaths paths;
    Clock* clock = nullptr;
    ProcessRunner* processes = nullptr;
    UnixSocketClient* sockets = nullptr;
    AppSettings* settings = nullptr;  // the stored back-channel switch
    TerminalAutomation* terminal = nullptr;  // the interactive terminal session
    // Spoken input: its recognizers and a microphone of its own (the wake word
    // and dictation hold theirs). Without them the window has no voice input.
    SpeechRecognizerFactory* spokenInput = nullptr;
    std::function<std::unique_ptr<AudioInput>()> createAudioInput;
};

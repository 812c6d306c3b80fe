#pragma once

#include <QString>

#include <functional>

class AudioInput;
class ClipboardService;
class Clock;
class DialogService;
class MicrophonePermission;
class NotificationService;

// The platform services dictation works through. The platform wiring builds it
// once; tests and the command line put fakes or a WAV file in. All outlive
// whatever they are handed to.
struct DictationServices {
    Clock& clock;
    AudioInput& audioInput;
    MicrophonePermission& microphonePermission;
    ClipboardService& clipboard;
    NotificationService& notifications;
    DialogService& dialogs;
    std::function<QString()> apiKeyProvider;  // asked at each start
};

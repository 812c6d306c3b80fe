#pragma once

#include <QString>

#include <functional>

class AudioInput;
class ClipboardService;
class Clock;
class DialogService;
class MicrophonePermission;
class NotificationService;
class ShortcutSender;
class WindowSystem;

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
    // Pasting into the focused window; none (the command line): texts only go to the clipboard.
    ShortcutSender* shortcuts = nullptr;
    WindowSystem* windows = nullptr;  // none: the focused window is never known
};

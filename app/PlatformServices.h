#pragma once

class ApiKeyStore;
class AudioInput;
class ClipboardService;
class Clock;
class DialogService;
class GlobalHotkeySource;
class MicrophonePermission;
class NotificationService;

// The OS services the shell hands to the logic classes. main() fills it with
// the real Linux implementations; tests may put fakes or a WAV file in.
struct PlatformServices {
    Clock& clock;
    ApiKeyStore& apiKeys;
    AudioInput& audioInput;
    MicrophonePermission& microphonePermission;
    ClipboardService& clipboard;
    NotificationService& notifications;
    DialogService& dialogs;
    GlobalHotkeySource& hotkeys;
};

#pragma once

#include "claude/ClaudeServices.h"
#include "dictation/DictationServices.h"
#include "wakeword/WakeWordServices.h"
#include "workspaces/WorkspaceServices.h"

#include <functional>
#include <optional>

class ApiKeyStore;
class GlobalHotkeySource;
class QWindow;

// What the application works through, one bundle per feature. LinuxPlatform
// builds it from the real implementations; tests may build it from fakes.
struct AppServices {
    ApiKeyStore& apiKeys;
    GlobalHotkeySource& hotkeys;  // the shell's own: the recording hot keys
    DictationServices dictation;
    ClaudeServices claude;
    WakeWordServices wakeWord;
    // None without an X11 display: the workspaces are then off.
    std::optional<WorkspaceServices> workspaces;
    // Asks the window manager to show a window on every desktop (the floating windows, the overlay).
    std::function<void(QWindow*)> keepOnAllDesktops;
};

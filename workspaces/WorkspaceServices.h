#pragma once

class ApplicationLauncher;
class Clock;
class DialogService;
class KeystrokeSender;
class ProcessTable;
class ScreenSource;
class WindowSystem;

#include <QString>

// The platform services the workspace logic runs on, created by the composition
// root and outliving every workspace object that is given them. Without dialogs,
// alerts are only logged.
struct WorkspaceServices {
    WindowSystem& windowSystem;
    ScreenSource& screens;
    ApplicationLauncher& applicationLauncher;
    // Terminal context: the shells behind terminal windows, and typing into them.
    ProcessTable& processes;
    KeystrokeSender& keystrokes;
    Clock& clock;
    DialogService* dialogs = nullptr;
    // What this desktop keeps out of reach, in plain words, e.g. the windows of
    // Wayland programs; empty when every window can be saved.
    QString limitation = {};
};

#pragma once

class ApplicationLauncher;
class Clock;
class DialogService;
class KeystrokeSender;
class ProcessTable;
class ScreenSource;
class WindowSystem;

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
};

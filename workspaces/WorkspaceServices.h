#pragma once

class ApplicationLauncher;
class Clock;
class DialogService;
class KeystrokeSender;
class ProcessTable;
class ScreenSource;
class WindowSystem;

// The platform services the workspace logic runs on, created by the composition
// root and outliving every workspace object that is given them. None may be null
// except dialogs (alerts are then only logged).
struct WorkspaceServices {
    WindowSystem* windowSystem = nullptr;
    ScreenSource* screens = nullptr;
    ApplicationLauncher* applicationLauncher = nullptr;
    // Terminal context: the shells behind terminal windows, and typing into them.
    ProcessTable* processes = nullptr;
    KeystrokeSender* keystrokes = nullptr;
    Clock* clock = nullptr;
    DialogService* dialogs = nullptr;
};

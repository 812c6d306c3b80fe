#pragma once

#include <QString>

// The terminal emulators Parlovox knows by their window class: their windows
// take typed folders, and a paste there is Ctrl+Shift+V.
class TerminalEmulators {
public:
    // A window of a known terminal emulator, by either part of its WM_CLASS.
    static bool isTerminalClass(const QString& className, const QString& instanceName);
};

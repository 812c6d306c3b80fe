#pragma once

#include "protocol/DaemonPaths.h"

#include <QString>

class AppSettings;
class Clock;
class ProcessRunner;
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
    QString shell;  // the user's login shell, which the session command is quoted for
};

#pragma once

#include "protocol/DaemonPaths.h"

class AppSettings;
class Clock;
class ProcessRunner;
class UnixSocketClient;

// What the Claude side works with; the application wires the real services,
// tests pass temporary paths and fakes. Pointers are not owned.
struct ClaudeServices {
    DaemonPaths paths;
    Clock* clock = nullptr;
    ProcessRunner* processes = nullptr;
    UnixSocketClient* sockets = nullptr;
    AppSettings* settings = nullptr;  // optional: the stored back-channel switch
};

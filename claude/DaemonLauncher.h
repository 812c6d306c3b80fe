#pragma once

#include <QString>

#include <memory>

class ChildProcess;
class ClaudeSessionManager;
class Clock;
class ProcessRunner;
class Timer;

// Starts, stops and restarts the daemon executable for ClaudeSessionManager:
// stale-socket removal, state-file reset, orphan clean-up and the early-exit check.
class DaemonLauncher {
public:
    DaemonLauncher(ClaudeSessionManager& manager, Clock& clock, ProcessRunner& processes);
    ~DaemonLauncher();

    void start();
    void stop();
    void restart();
    void killOrphanedDaemons();

    // The shell command that builds the daemon and installs it at the expected path.
    static QString buildCommand(const QString& executablePath);

private:
    void launch();
    void checkEarlyExit();
    void removeSocketFile(const QString& logPrefix);

    ClaudeSessionManager& manager_;
    Clock& clock_;
    ProcessRunner& processes_;
    std::unique_ptr<ChildProcess> daemonProcess_;
    std::unique_ptr<Timer> step_;  // the pending wait of the start sequence or the restart
};

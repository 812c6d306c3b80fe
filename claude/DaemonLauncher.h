#pragma once

#include "protocol/DaemonPaths.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class ChildProcess;
class Clock;
class ProcessRunner;
class Timer;

// Starts and stops the daemon executable: stale-socket removal, state-file
// reset, orphan clean-up and the early-exit check. It reports what happens by
// signals and knows nothing of the connection.
class DaemonLauncher : public QObject {
    Q_OBJECT
public:
    DaemonLauncher(DaemonPaths paths, Clock& clock, ProcessRunner& processes, QObject* parent = nullptr);
    ~DaemonLauncher() override;

    void start();
    void startLater(std::chrono::milliseconds delay);
    // Cancels a pending start and ends the daemon: the child started here, or
    // else the process a status reported (reportedPid; 0 when none).
    void terminate(qint32 reportedPid);
    // pkill and the socket file; the last steps of a stop.
    void removeLeftovers();
    void killOrphanedDaemons();
    // pkill/pgrep arguments that match daemons of this user by their exact
    // executable name, not every command line that mentions it.
    static QStringList orphanMatchArguments();

    bool isStarting() const { return starting_; }
    const DaemonPaths& paths() const { return paths_; }

    // Whether the path names a file the user may execute: what start() needs.
    static bool isInstalled(const QString& executablePath);
    // The shell command that builds the daemon and installs it at the expected path.
    static QString buildCommand(const QString& executablePath);

signals:
    void startingChanged(bool starting);
    void failed(const QString& error);
    // Launched and still running after the early-exit check: time to connect.
    void ready();

private:
    void launch();
    void checkEarlyExit();
    void setStarting(bool starting);
    void removeSocketFile(const QString& logPrefix);
    void resetStateFile();

    DaemonPaths paths_;
    ProcessRunner& processes_;
    std::unique_ptr<ChildProcess> daemonProcess_;
    std::unique_ptr<Timer> step_;  // the pending wait of the start sequence or a delayed start
    bool starting_ = false;
};

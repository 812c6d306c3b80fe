#pragma once

#include "protocol/DaemonPaths.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class ChildProcess;
class Clock;
class ProcessRunner;
class Timer;

// Starts and stops the daemon executable: orphan clean-up, the (bounded) wait
// for an old daemon to exit, stale-socket removal, state-file reset and the
// early-exit check. It reports what happens by signals and knows nothing of
// the connection.
class DaemonLauncher : public QObject {
    Q_OBJECT
public:
    // An old daemon ends its sessions within 5 s (SIGTERM, then SIGKILL after 3 s,
    // then up to 2 s for the reaping); a new one starts only after it is gone,
    // or after this bound.
    static constexpr std::chrono::milliseconds oldDaemonExitBound{8000};
    static constexpr std::chrono::milliseconds exitPollInterval{100};

    DaemonLauncher(DaemonPaths paths, Clock& clock, ProcessRunner& processes, QObject* parent = nullptr);
    ~DaemonLauncher() override;

    void start();
    void startLater(std::chrono::milliseconds delay);
    // Cancels a pending start and ends the daemon: the child started here, or
    // else the process a status reported (reportedPid; 0 when none).
    void terminate(qint32 reportedPid);
    // pkill and the socket file; the last steps of a stop.
    void removeLeftovers();
    // True when pkill ended at least one daemon.
    bool killOrphanedDaemons();
    // pkill/pgrep arguments that match daemons of this user by their exact
    // executable name, not every command line that mentions it.
    static QStringList orphanMatchArguments();
    // How long the clean-up may hold the caller's thread.
    static constexpr std::chrono::milliseconds orphanCleanupTimeout{3000};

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
    void waitForOldDaemons();
    void prepareAndLaunch();
    void launch();
    void checkEarlyExit();
    // The daemon the state file names as running, when the file says so.
    qint64 runningDaemonInStateFile() const;
    void setStarting(bool starting);
    void removeSocketFile(const QString& logPrefix);
    void resetStateFile();

    DaemonPaths paths_;
    Clock& clock_;
    ProcessRunner& processes_;
    std::unique_ptr<ChildProcess> daemonProcess_;
    std::unique_ptr<Timer> step_;  // the pending wait of the start sequence or a delayed start
    bool starting_ = false;
    QList<qint64> ending_;  // daemons asked to end whose exit a start waits for
    std::chrono::steady_clock::time_point waitDeadline_;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// A launched child process. Destroying the handle leaves the child running
// only if the implementation says so; callers keep it for the child's lifetime.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual qint64 pid() const = 0;
    virtual bool isRunning() = 0;
    // Exit status once the child has ended (the signal number if it was killed).
    virtual int exitStatus() = 0;
    // The last few KiB the child wrote to its standard error since the last call;
    // all of it is also passed on to our own standard error.
    virtual QByteArray readStandardError() = 0;
    // Sends SIGTERM.
    virtual void terminate() = 0;
};

// Starts programs with argument lists (never through a shell).
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    struct Launch {
        std::unique_ptr<ChildProcess> process;  // unset when the launch failed
        QString error;
    };
    // Standard output goes to the null device, standard error to ours (see ChildProcess).
    virtual Launch start(const QString& program, const QStringList& arguments) = 0;

    // Starts a program that lives on its own (a terminal window): no handle is
    // kept, its standard streams are the null device. False, with error set,
    // when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments, QString& error)
    {
        Q_UNUSED(program);
        Q_UNUSED(arguments);
        error = QStringLiteral("detached starts are not supported by this runner");
        return false;
    }

    struct Result {
        bool launched = false;
        bool timedOut = false;  // killed after the time-out
        int exitStatus = -1;
        QString error;  // launch failure or time-out
    };
    // Runs to completion with its output discarded, blocking the caller for at
    // most the time-out; a child still running then is killed.
    virtual Result run(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout) = 0;

    // kill(pid, signal); false when it failed.
    virtual bool sendSignal(qint64 pid, int signal) = 0;

    struct Output {
        bool launched = false;   // false: the program could not be started
        bool timedOut = false;   // killed after the time-out
        int exitStatus = -1;     // -1 unless the child exited normally
        QByteArray standardOutput;
        QByteArray standardError;
        QString error;           // launch failure or time-out description
    };
    // Runs without blocking the caller, both output streams captured. A child still
    // running after `timeout` is killed. onFinished runs exactly once, later, on the
    // calling thread's event loop (never from inside this call).
    virtual void runCaptured(const QString& program, const QStringList& arguments,
                             std::chrono::milliseconds timeout, std::function<void(Output)> onFinished)
    {
        Q_UNUSED(program);
        Q_UNUSED(arguments);
        Q_UNUSED(timeout);
        QTimer::singleShot(0, [onFinished = std::move(onFinished)] {
            Output output;
            output.error = QStringLiteral("captured runs are not supported by this runner");
            onFinished(std::move(output));
        });
    }
};

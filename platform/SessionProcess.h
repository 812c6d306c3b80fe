#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One Claude Code child process, leader of its own process group, with its
// standard input open for further messages.
class SessionProcess {
public:
    // Destroying a process that still runs kills its group.
    virtual ~SessionProcess() = default;
    virtual qint64 pid() const = 0;
    // Input a process may leave unread; more is refused.
    static constexpr qint64 maxUnreadInput = 8 * 1024 * 1024;

    // Writes the bytes to standard input; false once the input is closed, or
    // when with them more than maxUnreadInput bytes would wait unread.
    virtual bool write(const QByteArray& bytes) = 0;
    virtual void closeInput() = 0;
    // kill(-pid, signal): the process and everything it started.
    virtual void signalGroup(int signal) = 0;
};

// Starts session processes. The callbacks run on the daemon's thread, never
// from inside launch().
class SessionProcessLauncher {
public:
    virtual ~SessionProcessLauncher() = default;

    struct Callbacks {
        std::function<void(const QByteArray& line)> outputLine;  // standard output, one line without its line feed
        std::function<void(const QByteArray& line)> errorLine;   // standard error
        std::function<void(int exitCode, bool crashed)> finished;
    };
    struct Launch {
        std::unique_ptr<SessionProcess> process;  // unset when the launch failed
        QString error;
    };
    // program: a name looked up in PATH, or a path.
    virtual Launch launch(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                          Callbacks callbacks) = 0;
};

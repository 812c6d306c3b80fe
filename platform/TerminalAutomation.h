#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// Runs interactive sessions in terminal windows: opens one in a folder, types
// text into it and reads what it shows. A session is addressed by a target
// string chosen by the implementation; with no target, the most recently
// active session of this application is meant. Every call answers later, once,
// on the caller's thread; a call never blocks.
class TerminalAutomation {
public:
    virtual ~TerminalAutomation() = default;

    struct Reply {
        enum class Status {
            ok,
            launchFailed,   // the terminal tool could not be run (or did not answer in time)
            failed,         // it ran and reported an error
            targetMissing,  // the session or pane is gone: not worth logging on every poll
        };
        Status status = Status::failed;
        QString text;         // ok: the answer
        int exitStatus = -1;  // failed: the tool's exit status
        QString error;        // otherwise: what went wrong
        QString attachCommand;  // ok, but no window shows the session: how to attach to it by hand
        qsizetype firstLine = 0;  // readContentsFrom: the number of the text's first line

        bool ok() const { return status == Status::ok; }
    };
    using Callback = std::function<void(Reply)>;
    // The command for a shell by the program name the session shows ("bash",
    // "fish"); nothing for a program the command cannot be typed into.
    using CommandForShell = std::function<std::optional<QString>(const QString& shellProgram)>;

    // Opens a session named sessionName running the user's shell in directory
    // with the given "NAME=value" variables set, shows it in a terminal window
    // and types into the shell the command commandFor makes for the program
    // that actually runs there, so the shell stays when the command ends.
    // Answers with the new session's target, and how to attach when no window
    // shows it. When commandFor gives nothing (within the time-out: a shell
    // may still be starting) the session is closed and the start fails.
    virtual void startSession(const QString& sessionName, const QString& directory, const QStringList& environment,
                              CommandForShell commandFor, Callback onDone) = 0;
    // Types text literally (nothing in it is a key name or an option), then Enter.
    virtual void typeLine(const std::optional<QString>& target, const QString& text, Callback onDone) = 0;
    // The whole text of the session, its history included, without the blank
    // lines that pad the screen below the last output.
    virtual void readContents(const std::optional<QString>& target, Callback onDone) = 0;
    // What can have changed since an earlier read: the screen and every line
    // from line number `from` on (0 is the oldest line of the history; each
    // row of the terminal is a line, a long line it wrapped is several),
    // without the blank lines below the last output. The reply starts at
    // Reply::firstLine, at most `from`. By default the whole text is read.
    virtual void readContentsFrom(const std::optional<QString>& target, qsizetype from, Callback onDone)
    {
        Q_UNUSED(from);
        readContents(target, std::move(onDone));
    }
    // The name of the program in the foreground of the session ("bash", "claude").
    virtual void foregroundProgram(const std::optional<QString>& target, Callback onDone) = 0;
    // The full command line of that program, its arguments separated by NUL
    // characters (an interpreter's name alone does not say what it runs).
    virtual void foregroundCommandLine(const std::optional<QString>& target, Callback onDone)
    {
        Q_UNUSED(target);
        QTimer::singleShot(0, [onDone = std::move(onDone)] {
            Reply reply;
            reply.error = QStringLiteral("command lines are not supported by this terminal");
            onDone(std::move(reply));
        });
    }
    // How the user comes back to the session sessionName by hand ("tmux attach
    // -t ..."), while it still runs; targetMissing once it has ended.
    virtual void attachCommand(const QString& sessionName, Callback onDone)
    {
        Q_UNUSED(sessionName);
        QTimer::singleShot(0, [onDone = std::move(onDone)] {
            Reply reply;
            reply.error = QStringLiteral("attaching is not supported by this terminal");
            onDone(std::move(reply));
        });
    }
};

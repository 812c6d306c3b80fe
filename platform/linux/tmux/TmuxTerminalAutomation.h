#pragma once

#include "platform/ProcessRunner.h"
#include "platform/TerminalAutomation.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

// Sessions on a tmux server, shown in a terminal emulator window attached to
// them. Targets are tmux pane ids ("%3"). Every tmux call is an argument list
// run through the process runner with a time-out.
class TmuxTerminalAutomation final : public TerminalAutomation {
public:
    struct TerminalEmulator {
        QString program;
        QStringList beforeCommand;  // arguments that introduce the command to run
    };
    struct Options {
        QString tmux = QStringLiteral("tmux");
        QStringList serverArguments;  // e.g. {"-S", socket}; empty: the user's default server
        QString sessionPrefix = QStringLiteral("parlovox-");
        QString shell;                // empty: tmux's default shell (the user's)
        // "NAME=value" pairs set in new sessions (PATH excepted: tmux gives a new
        // pane the PATH of the calling process).
        QStringList environment;
        int width = 0;                // initial size of a new session; 0: tmux's default
        int height = 0;
        QList<TerminalEmulator> terminals = defaultTerminals();  // empty: no window
        std::chrono::milliseconds timeout{5000};
        // Between the typed text and Enter: a program that reads a fast burst of
        // keys as pasted text would otherwise take the Enter as part of it.
        std::chrono::milliseconds enterDelay{250};
        // How often a new pane is asked for its program while its shell starts.
        std::chrono::milliseconds shellPoll{50};
    };
    // x-terminal-emulator first, then the common emulators in turn.
    static QList<TerminalEmulator> defaultTerminals();

    TmuxTerminalAutomation(ProcessRunner& processes, Options options);

    void startSession(const QString& sessionName, const QString& directory, const QStringList& environment,
                      CommandForShell commandFor, Callback onDone) override;
    void typeLine(const std::optional<QString>& target, const QString& text, Callback onDone) override;
    void readContents(const std::optional<QString>& target, Callback onDone) override;
    // Rows as tmux keeps them (wrapped lines are not joined: the numbers must
    // stay those of the rows).
    void readContentsFrom(const std::optional<QString>& target, qsizetype from, Callback onDone) override;
    void foregroundProgram(const std::optional<QString>& target, Callback onDone) override;
    // The foreground process group of the pane's terminal, read from /proc.
    void foregroundCommandLine(const std::optional<QString>& target, Callback onDone) override;
    void attachCommand(const QString& sessionName, Callback onDone) override;

    // capture-pane output without the blank lines below the last output.
    static QString withoutTrailingBlankLines(const QString& captured);
    // The NUL-separated command line of the foreground process of the
    // terminal whose session leader (the pane's shell) is panePid.
    static std::optional<QString> foregroundCommandLineOf(qint64 panePid, const QString& procRoot = QStringLiteral("/proc"));

private:
    void tmux(const QStringList& arguments, Callback onDone);
    // The given target, or the active pane of the most recently used session of ours.
    void resolve(const std::optional<QString>& target, std::function<void(Reply)> onResolved);
    // Types the command made for the pane's program once one is given, then opens the window.
    void typeSessionCommand(const QString& sessionName, const QString& pane, CommandForShell commandFor,
                            QDeadlineTimer deadline, Callback onDone);
    // Captures from row `from` given the history size seen last; tries again
    // while output scrolled the start past it, then reads everything.
    void captureFrom(const QString& pane, qsizetype from, qsizetype historySize, int attemptsLeft, Callback onDone);
    // Empty when a window shows the session (or none is wanted); otherwise how to attach by hand.
    QString openWindow(const QString& sessionName);

    ProcessRunner& processes_;
    Options options_;
    // Replies that arrive after destruction are dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

#pragma once

#include "platform/TerminalAutomation.h"

#include <QList>
#include <QStringList>

#include <optional>

// A terminal that shows what the test puts on its screen and records what it
// is asked to start and type. Replies come later from the event loop, as from
// the real one.
class FakeTerminalAutomation final : public TerminalAutomation {
public:
    struct Started {
        QString sessionName;
        QString directory;
        QStringList environment;
        QString command;  // empty when none was made for sessionShell
    };
    struct Typed {
        std::optional<QString> target;
        QString text;
    };

    // The screen; unset answers every read with "target missing".
    std::optional<QString> screen = QString();
    // When set, reads answer with this instead of the screen.
    std::optional<Reply> readFailure;
    Reply startReply = ok(QStringLiteral("%1"));
    // When set, starts are not answered: the test answers heldStarts in any order.
    bool holdStarts = false;
    QList<Callback> heldStarts;
    // The program a new session's pane shows (the shell the command is made for).
    QString sessionShell = QStringLiteral("bash");
    QString foreground = QStringLiteral("claude");
    // The foreground program's arguments; unset answers with "target missing".
    std::optional<QStringList> foregroundArguments;
    std::optional<Reply> typeFailure;
    // Whether a session asked about still runs, for attachCommand.
    bool sessionsKeepRunning = true;

    QList<Started> started;
    QList<Typed> typed;
    QList<std::optional<QString>> readTargets;

    void showLines(const QStringList& lines) { screen = lines.join(QLatin1Char('\n')); }
    void appendLines(const QStringList& lines)
    {
        const QString current = screen.value_or(QString());
        screen = current.isEmpty() ? lines.join(QLatin1Char('\n')) : current + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    }

    static Reply ok(const QString& text);
    static Reply failure(Reply::Status status, const QString& error, int exitStatus = 1);

    void startSession(const QString& sessionName, const QString& directory, const QStringList& environment,
                      CommandForShell commandFor, Callback onDone) override;
    void typeLine(const std::optional<QString>& target, const QString& text, Callback onDone) override;
    void readContents(const std::optional<QString>& target, Callback onDone) override;
    void foregroundProgram(const std::optional<QString>& target, Callback onDone) override;
    void foregroundCommandLine(const std::optional<QString>& target, Callback onDone) override;
    void attachCommand(const QString& sessionName, Callback onDone) override;

private:
    static void later(Callback onDone, Reply reply);
};

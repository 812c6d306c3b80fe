#include "tests/support/FakeTerminalAutomation.h"

#include <QTimer>

TerminalAutomation::Reply FakeTerminalAutomation::ok(const QString& text)
{
    Reply reply;
    reply.status = Reply::Status::ok;
    reply.exitStatus = 0;
    reply.text = text;
    return reply;
}

TerminalAutomation::Reply FakeTerminalAutomation::failure(Reply::Status status, const QString& error, int exitStatus)
{
    Reply reply;
    reply.status = status;
    reply.error = error;
    reply.exitStatus = exitStatus;
    return reply;
}

void FakeTerminalAutomation::later(Callback onDone, Reply reply)
{
    QTimer::singleShot(0, [onDone = std::move(onDone), reply = std::move(reply)] { onDone(reply); });
}

void FakeTerminalAutomation::startSession(const QString& sessionName, const QString& directory,
                                          const QStringList& environment, CommandForShell commandFor, Callback onDone)
{
    const std::optional<QString> command = commandFor(sessionShell);
    started.append({sessionName, directory, environment, command.value_or(QString())});
    if (!command) {
        later(std::move(onDone), failure(Reply::Status::failed, QStringLiteral("no command for ") + sessionShell));
        return;
    }
    if (holdStarts) {
        heldStarts.append(std::move(onDone));
        return;
    }
    later(std::move(onDone), startReply);
}

void FakeTerminalAutomation::typeLine(const std::optional<QString>& target, const QString& text, Callback onDone)
{
    if (typeFailure) {
        later(std::move(onDone), *typeFailure);
        return;
    }
    typed.append({target, text});
    later(std::move(onDone), ok(QString()));
}

void FakeTerminalAutomation::readContents(const std::optional<QString>& target, Callback onDone)
{
    readTargets.append(target);
    if (readFailure)
        later(std::move(onDone), *readFailure);
    else if (!screen)
        later(std::move(onDone), failure(Reply::Status::targetMissing, QStringLiteral("can't find pane: %1")));
    else
        later(std::move(onDone), ok(*screen));
}

void FakeTerminalAutomation::foregroundProgram(const std::optional<QString>&, Callback onDone)
{
    later(std::move(onDone), ok(foreground));
}

void FakeTerminalAutomation::foregroundCommandLine(const std::optional<QString>&, Callback onDone)
{
    if (foregroundArguments)
        later(std::move(onDone), ok(foregroundArguments->join(QChar(0))));
    else
        later(std::move(onDone), failure(Reply::Status::targetMissing, QStringLiteral("no foreground process")));
}

void FakeTerminalAutomation::attachCommand(const QString& sessionName, Callback onDone)
{
    if (sessionsKeepRunning)
        later(std::move(onDone), ok(QStringLiteral("tmux attach -t ") + sessionName));
    else
        later(std::move(onDone), failure(Reply::Status::targetMissing, QStringLiteral("can't find session: ") + sessionName));
}

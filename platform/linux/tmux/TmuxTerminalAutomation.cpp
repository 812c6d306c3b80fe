#include "platform/linux/tmux/TmuxTerminalAutomation.h"

#include "platform/Log.h"

#include <QFile>

#include <algorithm>
#include <QStandardPaths>
#include <QTimer>

namespace {

QString attachCommandFor(const QString& sessionName)
{
    return QStringLiteral("tmux attach -t %1").arg(sessionName);
}

using Reply = TerminalAutomation::Reply;

// tmux's words for a session, pane or server that is gone.
bool isTargetMissing(const QString& error)
{
    return error.contains(QLatin1String("can't find")) || error.contains(QLatin1String("no server running"))
        || error.contains(QLatin1String("error connecting to"))
        || error.contains(QLatin1String("server exited unexpectedly"));
}

Reply replyFrom(const ProcessRunner::Output& output)
{
    Reply reply;
    if (!output.launched || output.timedOut) {
        reply.status = Reply::Status::launchFailed;
        reply.error = output.error;
        return reply;
    }
    reply.exitStatus = output.exitStatus;
    if (output.exitStatus == 0) {
        reply.status = Reply::Status::ok;
        reply.text = QString::fromUtf8(output.standardOutput);
        return reply;
    }
    reply.error = QString::fromUtf8(output.standardError).trimmed();
    reply.status = isTargetMissing(reply.error) ? Reply::Status::targetMissing : Reply::Status::failed;
    return reply;
}

} // namespace

QList<TmuxTerminalAutomation::TerminalEmulator> TmuxTerminalAutomation::defaultTerminals()
{
    return {
        {QStringLiteral("x-terminal-emulator"), {QStringLiteral("-e")}},
        {QStringLiteral("gnome-terminal"), {QStringLiteral("--")}},
        {QStringLiteral("konsole"), {QStringLiteral("-e")}},
        {QStringLiteral("xfce4-terminal"), {QStringLiteral("-x")}},
        {QStringLiteral("kitty"), {}},
        {QStringLiteral("alacritty"), {QStringLiteral("-e")}},
        {QStringLiteral("xterm"), {QStringLiteral("-e")}},
    };
}

TmuxTerminalAutomation::TmuxTerminalAutomation(ProcessRunner& processes, Options options)
    : processes_(processes)
    , options_(std::move(options))
{
}

void TmuxTerminalAutomation::tmux(const QStringList& arguments, Callback onDone)
{
    std::weak_ptr<int> alive = alive_;
    processes_.runCaptured(options_.tmux, options_.serverArguments + arguments, options_.timeout,
                           [alive, onDone = std::move(onDone)](ProcessRunner::Output output) {
                               if (!alive.expired())
                                   onDone(replyFrom(output));
                           });
}

void TmuxTerminalAutomation::startSession(const QString& sessionName, const QString& directory,
                                          const QStringList& environment, CommandForShell commandFor, Callback onDone)
{
    QStringList arguments{QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-s"), sessionName,
                          QStringLiteral("-c"), directory, QStringLiteral("-P"), QStringLiteral("-F"),
                          QStringLiteral("#{pane_id}")};
    if (options_.width > 0 && options_.height > 0)
        arguments << QStringLiteral("-x") << QString::number(options_.width) << QStringLiteral("-y")
                  << QString::number(options_.height);
    for (const QString& variable : options_.environment + environment)
        arguments << QStringLiteral("-e") << variable;
    if (!options_.shell.isEmpty())
        arguments << QStringLiteral("--") << options_.shell;

    tmux(arguments, [this, sessionName, commandFor = std::move(commandFor), onDone](Reply created) {
        if (!created.ok()) {
            onDone(created);
            return;
        }
        typeSessionCommand(sessionName, created.text.trimmed(), commandFor, QDeadlineTimer(options_.timeout), onDone);
    });
}

void TmuxTerminalAutomation::typeSessionCommand(const QString& sessionName, const QString& pane,
                                                CommandForShell commandFor, QDeadlineTimer deadline, Callback onDone)
{
    // The quoting follows the program in the pane, not the user's login shell;
    // until its shell has started the pane shows tmux itself.
    tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"), pane,
          QStringLiteral("#{pane_current_command}")},
         [this, sessionName, pane, commandFor, deadline, onDone](Reply shown) {
        if (!shown.ok()) {
            onDone(shown);
            return;
        }
        const QString program = shown.text.trimmed();
        const std::optional<QString> command = commandFor(program);
        if (!command) {
            if (!deadline.hasExpired()) {
                std::weak_ptr<int> alive = alive_;
                QTimer::singleShot(options_.shellPoll, [this, alive, sessionName, pane, commandFor, deadline, onDone] {
                    if (!alive.expired())
                        typeSessionCommand(sessionName, pane, commandFor, deadline, onDone);
                });
                return;
            }
            qCWarning(lcClaude).noquote()
                << QStringLiteral("[TMUX] The session runs %1, into which the command cannot be typed; closing it").arg(program);
            tmux({QStringLiteral("kill-session"), QStringLiteral("-t"), QLatin1Char('=') + sessionName}, [](Reply) {});
            Reply refused;
            refused.error = QStringLiteral("the session runs %1, into which the command cannot be typed").arg(program);
            onDone(refused);
            return;
        }
        // Typed into the shell rather than run as the pane's command, so the
        // shell stays (and shows any error) when the command ends.
        typeLine(pane, *command, [this, sessionName, pane, onDone](Reply typed) {
            if (!typed.ok()) {
                onDone(typed);
                return;
            }
            Reply reply;
            reply.status = Reply::Status::ok;
            reply.exitStatus = 0;
            reply.text = pane;
            reply.attachCommand = openWindow(sessionName);
            onDone(reply);
        });
    });
}

QString TmuxTerminalAutomation::openWindow(const QString& sessionName)
{
    for (const TerminalEmulator& terminal : options_.terminals) {
        const QString path = QStandardPaths::findExecutable(terminal.program);
        if (path.isEmpty())
            continue;
        const QStringList attach = QStringList{options_.tmux} + options_.serverArguments
            + QStringList{QStringLiteral("attach-session"), QStringLiteral("-t"), QLatin1Char('=') + sessionName};
        // Detached: the window lives on its own, and nothing buffers what it writes.
        QString error;
        if (processes_.startDetached(path, terminal.beforeCommand + attach, error))
            return QString();
        qCWarning(lcClaude).noquote() << QStringLiteral("[TMUX] Could not open %1: %2").arg(terminal.program, error);
    }
    if (options_.terminals.isEmpty())
        return QString();
    const QString attach = attachCommandFor(sessionName);
    qCInfo(lcClaude).noquote() << QStringLiteral("[TMUX] No terminal window opened; attach with: ") + attach;
    return attach;
}

void TmuxTerminalAutomation::attachCommand(const QString& sessionName, Callback onDone)
{
    // "=": this session exactly, not one whose name merely starts the same.
    tmux({QStringLiteral("has-session"), QStringLiteral("-t"), QLatin1Char('=') + sessionName},
         [sessionName, onDone](Reply found) {
             if (found.ok())
                 found.text = attachCommandFor(sessionName);
             onDone(found);
         });
}

void TmuxTerminalAutomation::typeLine(const std::optional<QString>& target, const QString& text, Callback onDone)
{
    resolve(target, [this, text, onDone](Reply resolved) {
        if (!resolved.ok()) {
            onDone(resolved);
            return;
        }
        const QString pane = resolved.text;
        std::weak_ptr<int> alive = alive_;
        auto pressEnter = [this, alive, pane, onDone] {
            QTimer::singleShot(options_.enterDelay, [this, alive, pane, onDone] {
                if (!alive.expired())
                    tmux({QStringLiteral("send-keys"), QStringLiteral("-t"), pane, QStringLiteral("Enter")}, onDone);
            });
        };
        if (text.isEmpty()) {
            pressEnter();
            return;
        }
        // -l: every character is typed as itself; --: a text starting with "-" is no option.
        tmux({QStringLiteral("send-keys"), QStringLiteral("-t"), pane, QStringLiteral("-l"), QStringLiteral("--"), text},
             [onDone, pressEnter](Reply typed) {
                 if (typed.ok())
                     pressEnter();
                 else
                     onDone(typed);
             });
    });
}

void TmuxTerminalAutomation::readContents(const std::optional<QString>& target, Callback onDone)
{
    resolve(target, [this, onDone](Reply resolved) {
        if (!resolved.ok()) {
            onDone(resolved);
            return;
        }
        // -S - -E -: the whole history and the screen; -J: wrapped lines joined.
        tmux({QStringLiteral("capture-pane"), QStringLiteral("-p"), QStringLiteral("-J"), QStringLiteral("-S"),
              QStringLiteral("-"), QStringLiteral("-E"), QStringLiteral("-"), QStringLiteral("-t"), resolved.text},
             [onDone](Reply captured) {
                 if (captured.ok())
                     captured.text = withoutTrailingBlankLines(captured.text);
                 onDone(captured);
             });
    });
}

void TmuxTerminalAutomation::readContentsFrom(const std::optional<QString>& target, qsizetype from, Callback onDone)
{
    resolve(target, [this, from, onDone](Reply resolved) {
        if (!resolved.ok()) {
            onDone(resolved);
            return;
        }
        const QString pane = resolved.text;
        tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"), pane,
              QStringLiteral("#{history_size}")},
             [this, pane, from, onDone](Reply size) {
                 if (!size.ok()) {
                     onDone(size);
                     return;
                 }
                 captureFrom(pane, from, size.text.trimmed().toLongLong(), 3, onDone);
             });
    });
}

void TmuxTerminalAutomation::captureFrom(const QString& pane, qsizetype from, qsizetype historySize,
                                         int attemptsLeft, Callback onDone)
{
    // tmux numbers rows from the top of the screen, the history above it
    // negative. The start never lies below the screen's top: the screen is
    // always read whole. The history size is asked again in the same command
    // list, which tmux runs with no output in between.
    const bool whole = attemptsLeft <= 0;
    const qsizetype start = std::clamp<qsizetype>(from, 0, historySize) - historySize;
    tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"), pane,
          QStringLiteral("#{history_size}"), QStringLiteral(";"), QStringLiteral("capture-pane"), QStringLiteral("-p"),
          QStringLiteral("-t"), pane, QStringLiteral("-S"), whole ? QStringLiteral("-") : QString::number(start),
          QStringLiteral("-E"), QStringLiteral("-")},
         [this, pane, from, attemptsLeft, whole, start, onDone](Reply captured) {
             if (!captured.ok()) {
                 onDone(captured);
                 return;
             }
             const qsizetype sizeEnd = captured.text.indexOf(QLatin1Char('\n'));
             bool numeric = false;
             const qsizetype size = sizeEnd < 0 ? 0 : captured.text.left(sizeEnd).toLongLong(&numeric);
             if (!numeric) {
                 captured.status = Reply::Status::failed;
                 captured.error = QStringLiteral("unexpected answer from tmux: ") + captured.text.left(80);
                 onDone(captured);
                 return;
             }
             const qsizetype first = whole ? 0 : std::max<qsizetype>(0, size + start);
             if (first > from) {
                 captureFrom(pane, from, size, attemptsLeft - 1, onDone);
                 return;
             }
             captured.text = withoutTrailingBlankLines(captured.text.mid(sizeEnd + 1));
             if (captured.text.isEmpty() && first > 0) {
                 // Only blank rows from the start on: whether anything is shown
                 // at all is up to the rows above.
                 captureFrom(pane, from, size, 0, onDone);
                 return;
             }
             captured.firstLine = first;
             onDone(captured);
         });
}

void TmuxTerminalAutomation::foregroundProgram(const std::optional<QString>& target, Callback onDone)
{
    resolve(target, [this, onDone](Reply resolved) {
        if (!resolved.ok()) {
            onDone(resolved);
            return;
        }
        tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"), resolved.text,
              QStringLiteral("#{pane_current_command}")},
             [onDone](Reply shown) {
                 if (shown.ok())
                     shown.text = shown.text.trimmed();
                 onDone(shown);
             });
    });
}

void TmuxTerminalAutomation::foregroundCommandLine(const std::optional<QString>& target, Callback onDone)
{
    resolve(target, [this, onDone](Reply resolved) {
        if (!resolved.ok()) {
            onDone(resolved);
            return;
        }
        tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"), resolved.text,
              QStringLiteral("#{pane_pid}")},
             [onDone](Reply shown) {
                 if (!shown.ok()) {
                     onDone(shown);
                     return;
                 }
                 bool number = false;
                 const qint64 pid = shown.text.trimmed().toLongLong(&number);
                 const std::optional<QString> line = number ? foregroundCommandLineOf(pid) : std::nullopt;
                 Reply reply;
                 if (line) {
                     reply.status = Reply::Status::ok;
                     reply.exitStatus = 0;
                     reply.text = *line;
                 } else {
                     // The pane's processes ended between the two questions.
                     reply.status = Reply::Status::targetMissing;
                     reply.error = QStringLiteral("no foreground process for pane pid '%1'").arg(shown.text.trimmed());
                 }
                 onDone(reply);
             });
    });
}

std::optional<QString> TmuxTerminalAutomation::foregroundCommandLineOf(qint64 panePid, const QString& procRoot)
{
    auto read = [&procRoot](qint64 pid, const char* entry) -> std::optional<QByteArray> {
        QFile file(QStringLiteral("%1/%2/%3").arg(procRoot).arg(pid).arg(QLatin1String(entry)));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    };
    // stat: "pid (comm) state ppid pgrp session tty_nr tpgid ..."; comm may hold spaces and parentheses.
    const std::optional<QByteArray> stat = read(panePid, "stat");
    if (!stat)
        return std::nullopt;
    const qsizetype commEnd = stat->lastIndexOf(')');
    if (commEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat->mid(commEnd + 1).simplified().split(' ');
    bool number = false;
    const qint64 foreground = fields.size() > 5 ? fields[5].toLongLong(&number) : 0;
    if (!number || foreground <= 0)
        return std::nullopt;
    std::optional<QByteArray> commandLine = read(foreground, "cmdline");
    if (!commandLine || commandLine->isEmpty())
        return std::nullopt;
    if (commandLine->endsWith('\0'))
        commandLine->chop(1);
    return QString::fromLocal8Bit(*commandLine);
}

void TmuxTerminalAutomation::resolve(const std::optional<QString>& target, std::function<void(Reply)> onResolved)
{
    if (target) {
        Reply reply;
        reply.status = Reply::Status::ok;
        reply.exitStatus = 0;
        reply.text = *target;
        onResolved(reply);
        return;
    }
    const QString prefix = options_.sessionPrefix;
    tmux({QStringLiteral("list-panes"), QStringLiteral("-a"), QStringLiteral("-F"),
          QStringLiteral("#{session_activity}\t#{window_active}#{pane_active}\t#{pane_id}\t#{session_name}")},
         [prefix, onResolved](Reply listed) {
             if (!listed.ok()) {
                 onResolved(listed);
                 return;
             }
             qlonglong newest = -1;
             QString pane;
             for (const QString& line : listed.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                 const QStringList fields = line.split(QLatin1Char('\t'));
                 if (fields.size() < 4 || fields[1] != QLatin1String("11") || !fields[3].startsWith(prefix))
                     continue;
                 const qlonglong activity = fields[0].toLongLong();
                 if (activity > newest) {
                     newest = activity;
                     pane = fields[2];
                 }
             }
             Reply reply;
             if (pane.isEmpty()) {
                 reply.status = Reply::Status::targetMissing;
                 reply.error = QStringLiteral("can't find session: %1*").arg(prefix);
             } else {
                 reply.status = Reply::Status::ok;
                 reply.exitStatus = 0;
                 reply.text = pane;
             }
             onResolved(reply);
         });
}

QString TmuxTerminalAutomation::withoutTrailingBlankLines(const QString& captured)
{
    // From the end, drop whole lines that hold only white space (a long history
    // is not split for this).
    qsizetype end = captured.size();
    while (end > 0) {
        const qsizetype lineStart = captured.lastIndexOf(QLatin1Char('\n'), end - 1) + 1;
        if (!QStringView(captured).sliced(lineStart, end - lineStart).trimmed().isEmpty())
            break;
        end = lineStart > 0 ? lineStart - 1 : 0;
    }
    return captured.left(end);
}

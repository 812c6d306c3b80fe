#include "claude/TerminalSessionController.h"

#include "claude/ClaudeConversation.h"
#include "claude/DaemonClient.h"
#include "claude/TerminalOutputMonitor.h"
#include "common/ChangeNotify.h"
#include "common/TypedTextCleaner.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/TerminalAutomation.h"
#include "protocol/VoiceModePrompt.h"
#include "settings/AppSettings.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// "/a/b/" and "/a/b" both end in "b".
QString lastPathComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

TerminalSessionController::TerminalSessionController(Services services, QObject* parent)
    : QObject(parent)
    , terminal_(services.terminal)
    , clock_(services.clock)
    , settings_(services.settings)
    , daemon_(services.daemon)
    , conversation_(services.conversation)
    , findClaude_(std::move(services.findClaude))
    , terminalMonitorEnabled_(services.settings.terminalBackChannelEnabled())
{
    connect(&daemon_, &DaemonClient::speechEnabledReported, this, &TerminalSessionController::applyReportedTtsEnabled);
    connect(&daemon_, &DaemonClient::connected, this, &TerminalSessionController::restoreSpeechSwitch);
}

TerminalSessionController::~TerminalSessionController() = default;

QString TerminalSessionController::voiceModeSystemPrompt()
{
    return voiceModePrompt();
}

std::optional<QString> TerminalSessionController::shellCommand(const QString& repoPath, const QString& claudeProgram,
                                                               const QString& sessionId, const QString& prompt,
                                                               ShellQuoter::Dialect dialect)
{
    const std::optional<QString> path = ShellQuoter::singleQuoted(repoPath, dialect);
    const std::optional<QString> program = ShellQuoter::singleQuoted(claudeProgram, dialect);
    if (!path || !program)
        return std::nullopt;
    return QStringLiteral("cd ") + *path + QStringLiteral(" && ") + *program + QStringLiteral(" --session-id ") + sessionId
        + QStringLiteral(" --append-system-prompt ") + ShellQuoter::doubleQuoted(prompt, dialect);
}

QString TerminalSessionController::sessionName(const QString& sessionId)
{
    return QStringLiteral("parlovox-") + sessionId.left(8);
}

QStringList TerminalSessionController::sessionEnvironment()
{
    // Claude Code's full-screen renderer redraws one screen in place; the monitor
    // follows output that is written line after line into the history.
    return {QStringLiteral("CLAUDE_CODE_NO_FLICKER=0")};
}

bool TerminalSessionController::isClaudeProgram(const QString& program)
{
    return program.startsWith(QLatin1String("claude"));
}

bool TerminalSessionController::isClaudeCommandLine(const QStringList& arguments)
{
    // node [options] <script> ...: the script is the first argument that is no option.
    static const QStringList inlineCode{QStringLiteral("-e"), QStringLiteral("--eval"), QStringLiteral("-p"),
                                        QStringLiteral("--print")};
    static const QStringList takesValue{QStringLiteral("-r"), QStringLiteral("--require"), QStringLiteral("--import"),
                                        QStringLiteral("--loader"), QStringLiteral("--experimental-loader")};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (inlineCode.contains(argument))
            return false;
        if (takesValue.contains(argument))
            ++i;
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        return QFileInfo(argument).fileName().startsWith(QLatin1String("claude"))
            || argument.contains(QLatin1String("/@anthropic-ai/claude-code/"));
    }
    return false;  // a bare node is its REPL
}

void TerminalSessionController::checkClaudeInForeground(const std::optional<QString>& target,
                                                        std::function<void(bool claude, const QString& program)> onChecked)
{
    QPointer<TerminalSessionController> self(this);
    terminal_.foregroundProgram(target, [self, target, onChecked](TerminalAutomation::Reply shown) {
        if (!self)
            return;
        if (!shown.ok()) {
            onChecked(false, QStringLiteral("unknown: ") + shown.error.left(120));
            return;
        }
        if (shown.text != QLatin1String("node")) {
            onChecked(isClaudeProgram(shown.text), shown.text);
            return;
        }
        // Installs that run Claude through node show "node", as does any other node program.
        self->terminal_.foregroundCommandLine(target, [self, onChecked](TerminalAutomation::Reply line) {
            if (!self)
                return;
            if (!line.ok()) {
                onChecked(false, QStringLiteral("node, unknown: ") + line.error.left(120));
                return;
            }
            const QStringList arguments = line.text.split(QChar(0));
            onChecked(isClaudeCommandLine(arguments), arguments.mid(0, 2).join(QLatin1Char(' ')).left(120));
        });
    });
}

void TerminalSessionController::systemEntry(const QString& text, const std::optional<QString>& toolName)
{
    AppConversationEntry entry;
    entry.speaker = AppConversationEntry::Speaker::system;
    entry.text = text;
    entry.timestamp = clock_.now();
    entry.toolName = toolName;
    conversation_.appendConversationEntry(entry);
}

void TerminalSessionController::setSessionActive(bool active)
{
    changeAndNotify(this, terminalSessionActive_, active, &TerminalSessionController::terminalSessionActiveChanged);
}

void TerminalSessionController::setSession(const std::optional<QString>& sessionId,
                                           const std::optional<QString>& repoPath)
{
    if (terminalSessionId_ != sessionId) {
        terminalSessionId_ = sessionId;
        emit terminalSessionIdChanged();
    }
    if (terminalRepoPath_ != repoPath) {
        terminalRepoPath_ = repoPath;
        emit terminalRepoPathChanged();
    }
}

void TerminalSessionController::startTerminalSession(const QString& repoPath)
{
    if (repoPath.isEmpty() || !TypedTextCleaner::isPlain(repoPath)) {
        // A control character would act as a key in the shell's line editor, even inside quotes.
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] Folder name cannot be typed into a shell safely, terminal session not started: ")
                + TypedTextCleaner::visible(repoPath);
        systemEntry(QStringLiteral("Der Ordnername enthält Steuerzeichen und kann nicht ins Terminal getippt werden – Terminal Session nicht gestartet"));
        return;
    }
    // Found here, before any terminal opens: the pane's login shell may not find it on its PATH.
    const std::optional<QString> claude = findClaude_ ? findClaude_() : std::nullopt;
    if (!claude) {
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] ERROR: Claude Code not found on PATH or in ")
                + ClaudeExecutableLocator::perUserFolders(QStringLiteral("~")).join(QStringLiteral(", "))
                + QStringLiteral(", terminal session not started");
        systemEntry(ClaudeExecutableLocator::notFoundHint());
        return;
    }
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Claude Code found at ") + *claude;
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Starting terminal session: id=") + sessionId.left(8) + QStringLiteral(", repo=")
              + repoPath;
    // The previous session's monitor would go on reading the old pane.
    monitorStartTimer_.reset();
    if (terminalOutputMonitor_)
        stopTerminalMonitor();
    setSession(sessionId, repoPath);
    // A new session's window is not known yet; the old one's must not be read instead.
    terminalWindowID_.reset();
    setSessionActive(true);
    systemEntry(QStringLiteral("Terminal Session gestartet in ") + lastPathComponent(repoPath));

    QPointer<TerminalSessionController> self(this);
    const auto commandFor = [repoPath, program = *claude, sessionId](const QString& shell) -> std::optional<QString> {
        const std::optional<ShellQuoter::Dialect> dialect = ShellQuoter::dialectOf(shell);
        return dialect ? shellCommand(repoPath, program, sessionId, voiceModeSystemPrompt(), *dialect) : std::nullopt;
    };
    terminal_.startSession(sessionName(sessionId), repoPath, sessionEnvironment(), commandFor,
                           [self, sessionId](TerminalAutomation::Reply reply) {
        if (!self)
            return;
        // Only for the session that asked: a newer start owns the fields now.
        const bool current = self->terminalSessionId_ == sessionId;
        if (reply.status == TerminalAutomation::Reply::Status::launchFailed) {
            qCWarning(lcClaude).noquote() << QStringLiteral("[APP] Failed to run terminal tmux command: ") + reply.error;
        } else {
            const QString pane = reply.ok() ? reply.text.trimmed() : QString();
            static const QRegularExpression paneId(QStringLiteral("^%\\d+$"));
            if (paneId.match(pane).hasMatch()) {
                qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Terminal window ID captured: ") + pane;
                if (current)
                    self->terminalWindowID_ = pane;
            } else {
                qCWarning(lcClaude).noquote() << QStringLiteral("[APP] WARNING: Could not parse window ID from: '") + pane + QLatin1Char('\'');
            }
            if (!reply.ok())
                qCWarning(lcClaude).noquote() << QStringLiteral("[APP] Terminal tmux error: ") + reply.error.left(200);
        }
        if (!current)
            return;
        if (!reply.ok()) {
            // No session runs: nothing to type into or to watch.
            const QString error = reply.error.isEmpty() ? QStringLiteral("exit %1").arg(reply.exitStatus) : reply.error.left(200);
            self->systemEntry(QStringLiteral("Terminal Session konnte nicht gestartet werden: ") + error);
            self->setSessionActive(false);
            return;
        }
        if (!reply.attachCommand.isEmpty())
            self->systemEntry(QStringLiteral("Kein Terminalfenster geöffnet; verbinden mit: ") + reply.attachCommand);
        self->monitorStartTimer_ = self->clock_.singleShot(monitorStartDelay, [self] {
            if (self)
                self->startTerminalMonitor();
        });
    });
}

void TerminalSessionController::stopTerminalSession()
{
    const std::optional<QString> name = terminalSessionId_ ? std::optional(sessionName(*terminalSessionId_)) : std::nullopt;
    stopTerminalMonitor();
    monitorStartTimer_.reset();
    setSession(std::nullopt, std::nullopt);
    terminalWindowID_.reset();
    setSessionActive(false);
    systemEntry(QStringLiteral("Terminal Session beendet"));
    if (!name)
        return;
    // Only voice control lets go: Claude Code may be in the middle of work the
    // user wants to keep, so the session stays and the transcript says how to get back.
    QPointer<TerminalSessionController> self(this);
    terminal_.attachCommand(*name, [self, name](TerminalAutomation::Reply reply) {
        if (!self)
            return;
        if (reply.status == TerminalAutomation::Reply::Status::targetMissing) {
            qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Terminal session %1 has ended").arg(*name);
            return;
        }
        if (!reply.ok()) {
            qCWarning(lcClaude).noquote() << QStringLiteral("[APP] Could not ask whether terminal session %1 still runs: %2")
                                                 .arg(*name, reply.error.left(200));
            return;
        }
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Terminal session %1 keeps running; attach with: %2").arg(*name, reply.text);
        self->systemEntry(QStringLiteral("Claude Code läuft weiter in der tmux-Sitzung %1 – zurück mit: %2").arg(*name, reply.text));
    });
}

void TerminalSessionController::sendVoiceInputToTerminal(const QString& spokenText)
{
    if (!terminalSessionActive_) {
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] No terminal session active, cannot send voice input");
        return;
    }
    // Control characters would act as keys in Claude's input box (Ctrl-C, Escape,
    // Return), format characters would hide what is sent.
    const TypedTextCleaner::Result cleaned = TypedTextCleaner::cleaned(spokenText);
    if (cleaned.spaced > 0 || cleaned.removed > 0)
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Voice input cleaned: %1 line break(s) made spaces, %2 control or format character(s) removed")
                                          .arg(cleaned.spaced)
                                          .arg(cleaned.removed);
    const QString text = cleaned.text;
    if ((cleaned.spaced > 0 || cleaned.removed > 0) && text.trimmed().isEmpty()) {
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Voice input empty after cleaning, nothing sent");
        return;
    }
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Sending voice input to terminal: '") + text.left(80) + QLatin1Char('\'');

    // One input at a time: two inputs typed concurrently would interleave their keys.
    pendingInputs_.append(text);
    if (pendingInputs_.size() == 1)
        typeNextInput();

    AppConversationEntry entry;
    entry.speaker = AppConversationEntry::Speaker::user;
    entry.text = text;
    entry.timestamp = clock_.now();
    conversation_.appendConversationEntry(entry);
}

void TerminalSessionController::typeNextInput()
{
    if (pendingInputs_.isEmpty())
        return;
    const QString text = pendingInputs_.first();
    const std::optional<QString> target = terminalWindowID_;
    QPointer<TerminalSessionController> self(this);
    auto next = [self] {
        if (!self)
            return;
        self->pendingInputs_.removeFirst();
        self->typeNextInput();
    };
    // Typed only while Claude has the terminal: into the bare shell the words would run as commands.
    checkClaudeInForeground(target, [self, target, text, next](bool claude, const QString& program) {
        if (!self)
            return;
        if (!claude) {
            qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Claude is not running in the terminal (foreground: ") + program
                      + QStringLiteral("), voice input not sent");
            self->systemEntry(QStringLiteral("Claude läuft nicht im Terminal – Eingabe nicht gesendet"));
            next();
            return;
        }
        // Whatever the terminal shows from now on answers this input, and the open question has its answer.
        if (self->terminalOutputMonitor_)
            self->terminalOutputMonitor_->inputSent();
        self->conversation_.setLastQuestion(std::nullopt);
        self->terminal_.typeLine(target, text, [self, target, text, next](TerminalAutomation::Reply typed) {
            if (typed.status == TerminalAutomation::Reply::Status::launchFailed)
                qCWarning(lcClaude).noquote() << QStringLiteral("[APP] Failed to run tmux: ") + typed.error;
            else if (!typed.ok())
                qCWarning(lcClaude).noquote() << QStringLiteral("[APP] tmux error (exit %1): ").arg(typed.exitStatus) + typed.error;
            if (typed.ok() && self)
                self->checkInputWasSent(target, text, next);
            else
                next();
        });
    });
}

// Claude Code starved of CPU can read the text and its Enter in one go, take
// them for a paste and leave the input unsent. One look a moment later; Enter
// once more only while the text still stands on the prompt line, so an input
// that went is never sent twice. The next input waits for this, or it would be
// typed behind the stuck one.
void TerminalSessionController::checkInputWasSent(const std::optional<QString>& target, const QString& text,
                                                  std::function<void()> done)
{
    QPointer<TerminalSessionController> self(this);
    enterCheckTimer_ = clock_.singleShot(enterCheckDelay, [self, target, text, done] {
        if (!self)
            return;
        self->terminal_.readContents(target, [self, target, text, done](TerminalAutomation::Reply shown) {
            if (!self)
                return;
            if (!shown.ok() || !inputStillOnPromptLine(shown.text, text)) {
                done();
                return;
            }
            qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Voice input still on Claude's prompt line, pressing Enter again");
            self->pressEnterAgain(target, done);
        });
    });
}

void TerminalSessionController::pressEnterAgain(const std::optional<QString>& target, std::function<void()> done)
{
    // Claude may have ended since the input was typed: Enter into the shell would run its line.
    QPointer<TerminalSessionController> self(this);
    checkClaudeInForeground(target, [self, target, done](bool claude, const QString& program) {
        if (!self)
            return;
        if (!claude) {
            qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Claude is not running in the terminal (foreground: ") + program
                      + QStringLiteral("), Enter not pressed");
            done();
            return;
        }
        self->terminal_.typeLine(target, QString(), [done](TerminalAutomation::Reply pressed) {
            if (!pressed.ok())
                qCWarning(lcClaude).noquote() << QStringLiteral("[APP] tmux error (exit %1): ").arg(pressed.exitStatus) + pressed.error;
            done();
        });
    });
}

bool TerminalSessionController::inputStillOnPromptLine(const QString& screen, const QString& text)
{
    // Compared without white space: the input box wraps long input over several lines.
    // Unicode white space: Claude Code puts a no-break space after its prompt sign.
    static const QRegularExpression space(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    const auto compact = [](QString value) { return value.remove(space); };
    const QString wanted = compact(text);
    if (wanted.isEmpty())
        return false;
    // "❯" in current versions, ">" in older ones; "│" where the box has sides.
    static const QRegularExpression promptLine(QStringLiteral("^[\\s│]*(?:❯|>)(?:\\s|$)(.*)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression rule(QStringLiteral("^[\\s─━╭╮╰╯│]*[─━╭╮╰╯]+[\\s─━╭╮╰╯│]*$"));
    const QStringList lines = screen.split(QLatin1Char('\n'));
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch match = promptLine.match(lines[i]);
        if (!match.hasMatch())
            continue;
        // Only a line in an input box counts: a shell's "> " continuation lines have no rule below.
        QString input = match.captured(1);
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            if (rule.match(lines[j]).hasMatch()) {
                input.remove(QStringLiteral("│"));
                return compact(input).endsWith(wanted);
            }
            input += lines[j];
        }
        return false;
    }
    return false;
}

void TerminalSessionController::selectSpeechDevice(const QString& deviceName)
{
    if (selectedSpeechDevice_ != deviceName) {
        selectedSpeechDevice_ = deviceName;
        emit selectedSpeechDeviceChanged();
    }
    daemon_.selectSpeechDevice(deviceName);
}

void TerminalSessionController::setTTS(std::optional<bool> value)
{
    const bool enabled = value.value_or(!ttsEnabled_);
    if (ttsEnabled_ != enabled) {
        ttsEnabled_ = enabled;
        emit ttsEnabledChanged();
    }
    daemon_.setSpeechEnabled(enabled);
    if (enabled)
        startTerminalMonitor();
    else
        stopTerminalMonitor();
}

void TerminalSessionController::applyReportedTtsEnabled(bool enabled)
{
    changeAndNotify(this, ttsEnabled_, enabled, &TerminalSessionController::ttsEnabledChanged);
}

void TerminalSessionController::restoreSpeechSwitch()
{
    // The device list (which brings the daemon's switch) is asked for once per
    // run; a daemon started again since then begins with speech off, so tell
    // it what this application shows.
    if (!daemon_.daemonStatus().has_value() || !ttsEnabled_)
        return;
    daemon_.setSpeechEnabled(true);
    if (selectedSpeechDevice_)
        daemon_.selectSpeechDevice(*selectedSpeechDevice_);
}

void TerminalSessionController::setTerminalMonitorEnabled(bool enabled)
{
    if (terminalMonitorEnabled_ != enabled) {
        terminalMonitorEnabled_ = enabled;
        emit terminalMonitorEnabledChanged();
    }
    settings_.setTerminalBackChannelEnabled(enabled);
    settings_.write(QStringLiteral("terminalBackChannelEnabled"), enabled);
    if (!enabled) {
        stopTerminalMonitor();
        systemEntry(QStringLiteral("Terminal Monitor gestoppt"));
    } else {
        startTerminalMonitor();
    }
}

void TerminalSessionController::startTerminalMonitor()
{
    if (!ttsEnabled_ || !terminalMonitorEnabled_ || !terminalSessionActive_) {
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Monitor not started: tts=") + boolText(ttsEnabled_) + QStringLiteral(" monitor=")
                  + boolText(terminalMonitorEnabled_) + QStringLiteral(" session=") + boolText(terminalSessionActive_);
        return;
    }
    if (terminalOutputMonitor_ && terminalOutputMonitor_->isRunning()) {
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Monitor already running");
        return;
    }
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Starting monitor with windowID=") + terminalWindowID_.value_or(QStringLiteral("nil"));
    auto monitor = std::make_unique<TerminalOutputMonitor>(terminal_, clock_, terminalWindowID_);
    QPointer<TerminalSessionController> self(this);
    // Handed over through the event loop: the handler may stop (and delete) the monitor.
    monitor->onEvent = [self](const TerminalOutputEvent& event) {
        QMetaObject::invokeMethod(
            self, [self, event] {
                if (self)
                    self->handleMonitorEvent(event);
            },
            Qt::QueuedConnection);
    };
    monitor->start();
    terminalOutputMonitor_ = std::move(monitor);
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Terminal output monitor started");
    systemEntry(QStringLiteral("Terminal Monitor gestartet"));
}

void TerminalSessionController::stopTerminalMonitor()
{
    if (terminalOutputMonitor_)
        terminalOutputMonitor_->stop();
    terminalOutputMonitor_.reset();
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Terminal output monitor stopped");
}

void TerminalSessionController::handleMonitorEvent(const TerminalOutputEvent& event)
{
    const QString monitorTool = QStringLiteral("Monitor");
    QString spoken;
    switch (event.kind) {
    case TerminalOutputEvent::Kind::processing:
        spoken = event.toolName ? QStringLiteral("Bin dran. ") + *event.toolName + QLatin1Char('.') : QStringLiteral("Bin dran.");
        conversation_.setConversationState(AppConversationState::processing());
        systemEntry(event.toolName ? QStringLiteral("Claude arbeitet (") + *event.toolName + QLatin1Char(')')
                                   : QStringLiteral("Claude arbeitet"),
                    monitorTool);
        break;
    case TerminalOutputEvent::Kind::question: {
        spoken = event.text;
        if (!event.options.isEmpty()) {
            QStringList numbered;
            for (qsizetype i = 0; i < event.options.size(); ++i)
                numbered << QString::number(i + 1) + QStringLiteral(", ") + event.options[i];
            spoken += QStringLiteral(". Optionen: ") + numbered.join(QStringLiteral(". ")) + QLatin1Char('.');
        }
        conversation_.setConversationState(AppConversationState::waitingForInput(event.text, event.options));
        conversation_.setLastQuestion(event.text);
        AppConversationEntry entry;
        entry.speaker = AppConversationEntry::Speaker::claude;
        entry.text = event.text;
        entry.timestamp = clock_.now();
        entry.toolName = monitorTool;
        conversation_.appendConversationEntry(entry);
        break;
    }
    case TerminalOutputEvent::Kind::error: {
        const QString message = event.message.left(60);
        spoken = QStringLiteral("Fehler: ") + message;
        conversation_.setConversationState(AppConversationState::error(message));
        systemEntry(QStringLiteral("Fehler: ") + message, monitorTool);
        break;
    }
    case TerminalOutputEvent::Kind::completed:
        spoken = QStringLiteral("Fertig.");
        conversation_.setConversationState(AppConversationState::completed(QStringLiteral("Fertig")));
        systemEntry(QStringLiteral("Claude ist fertig"), monitorTool);
        break;
    }
    daemon_.speak(spoken);
}

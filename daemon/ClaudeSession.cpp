#include "daemon/ClaudeSession.h"

#include "daemon/StreamJsonParser.h"
#include "daemon/TextCut.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "protocol/MessageNames.h"
#include "protocol/VoiceMarkerParser.h"
#include "protocol/VoiceModePrompt.h"

#include <QJsonDocument>

#include <csignal>

namespace {

SocketMessage message(QLatin1String type, const QJsonObject& payload)
{
    return {type, QString::fromUtf8(compactJson(payload))};
}

} // namespace

ClaudeSession::ClaudeSession(ClaudeSessionInfo info, Context context)
    : info_(std::move(info))
    , context_(std::move(context))
{
}

ClaudeSession::~ClaudeSession() = default;

QStringList ClaudeSession::arguments(const QStringList& disabledTools, const QString& resumeId)
{
    QStringList arguments{QStringLiteral("-p"),
                          QStringLiteral("--input-format"),
                          QStringLiteral("stream-json"),
                          QStringLiteral("--output-format"),
                          QStringLiteral("stream-json"),
                          QStringLiteral("--verbose"),
                          QStringLiteral("--append-system-prompt"),
                          voiceModePrompt()};
    // One "--opt=value" word: a tool name can never be taken for another option.
    if (!disabledTools.isEmpty())
        arguments << QStringLiteral("--disallowedTools=") + disabledTools.join(QLatin1Char(','));
    if (!resumeId.isEmpty())
        arguments << QStringLiteral("--resume=") + resumeId;
    return arguments;
}

QByteArray ClaudeSession::userMessageLine(const QString& text)
{
    const QJsonObject line{{"type", "user"}, {"message", QJsonObject{{"role", "user"}, {"content", text}}}};
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

QString ClaudeSession::tag() const { return QStringLiteral("[DAEMON] Session ") + info_.id.left(8); }

QString ClaudeSession::start(SessionProcessLauncher& launcher, const QString& program)
{
    const QString error = launch(launcher, program, arguments(info_.disabledTools), info_.prompt);
    if (error.isEmpty())
        qCInfo(lcDaemon).noquote() << tag() + QStringLiteral(" started (PID %1) in %2").arg(process_->pid()).arg(info_.repoPath);
    return error;
}

QString ClaudeSession::resume(SessionProcessLauncher& launcher, const QString& program, const QString& claudeSessionId,
                              const QString& text)
{
    claudeSessionId_ = claudeSessionId;
    const QString error = launch(launcher, program, arguments(info_.disabledTools, claudeSessionId), text);
    if (error.isEmpty()) {
        qCInfo(lcDaemon).noquote() << tag() + QStringLiteral(" resumed Claude Code session %1 (PID %2)")
                                                  .arg(claudeSessionId)
                                                  .arg(process_->pid());
    }
    return error;
}

QString ClaudeSession::launch(SessionProcessLauncher& launcher, const QString& program, const QStringList& arguments,
                              const QString& firstMessage)
{
    SessionProcessLauncher::Callbacks callbacks;
    callbacks.outputLine = [this](const QByteArray& line) { onOutput(line); };
    callbacks.errorLine = [this](const QByteArray& line) { onError(line); };
    callbacks.finished = [this](int code, bool crashed) { onFinished(code, crashed); };
    auto launch = launcher.launch(program, arguments, info_.repoPath, std::move(callbacks));
    if (!launch.process)
        return launch.error;
    process_ = std::move(launch.process);
    if (!process_->write(userMessageLine(firstMessage))) {
        process_.reset();  // kills the group
        return QStringLiteral("could not write the prompt to Claude Code");
    }
    info_.pid = static_cast<qint32>(process_->pid());
    info_.status = QStringLiteral("running");
    info_.completedAt.reset();
    turnOpen_ = true;
    update();
    conversation(ConversationStateInfo::Kind::processing);
    return {};
}

QString ClaudeSession::sendInput(const QString& text)
{
    if (!process_ || ending_)
        return QStringLiteral("Session has ended: ") + info_.id;
    if (!process_->write(userMessageLine(text)))
        return QStringLiteral("Could not write to session: ") + info_.id;
    if (turnOpen_)
        staleResult_ = true;
    idleTimer_.reset();
    turnOpen_ = true;
    questionOpen_ = false;
    outcomeSent_ = false;
    info_.status = QStringLiteral("running");
    info_.completedAt.reset();
    update();
    conversation(ConversationStateInfo::Kind::processing);
    return {};
}

void ClaudeSession::stop()
{
    if (info_.status != QLatin1String("stopped")) {
        info_.status = QStringLiteral("stopped");
        info_.completedAt = context_.clock->now();
        qCInfo(lcDaemon).noquote() << tag() + QStringLiteral(" stopped");
        update();
    }
    endGroup();
}

void ClaudeSession::terminate() { endGroup(); }

void ClaudeSession::retire(const QString& reason)
{
    qCInfo(lcDaemon).noquote() << tag() + QStringLiteral(" is idle; ending its process ") + reason;
    endGroup();
}

void ClaudeSession::turnOver()
{
    if (!isIdle())
        return;
    idleTimer_ = context_.clock->singleShot(context_.idleLimit, [this] {
        if (isIdle())
            retire(QStringLiteral("after %1 s without input (the next input resumes it)")
                       .arg(std::chrono::duration_cast<std::chrono::seconds>(context_.idleLimit).count()));
    });
}

bool ClaudeSession::isIdle() const { return process_ && !ending_ && !turnOpen_ && !questionOpen_; }

void ClaudeSession::endGroup()
{
    if (!process_ || ending_)
        return;
    ending_ = true;
    idleTimer_.reset();
    process_->closeInput();
    process_->signalGroup(SIGTERM);
    killTimer_ = context_.clock->singleShot(killGrace, [this] {
        if (!process_)
            return;
        qCWarning(lcDaemon).noquote() << tag() + QStringLiteral(" did not end on SIGTERM; sending SIGKILL");
        process_->signalGroup(SIGKILL);
    });
}

void ClaudeSession::onOutput(const QByteArray& line)
{
    bool ok = false;
    const QList<StreamJsonEvent> events = StreamJsonParser::parse(line, &ok);
    if (!ok) {
        qCInfo(lcDaemon).noquote() << tag() + QStringLiteral(" skipped output that is not JSON: ") + QString::fromUtf8(line.left(200));
        return;
    }
    for (const StreamJsonEvent& event : events) {
        switch (event.kind) {
        case StreamJsonEvent::Kind::init:
            if (event.sessionId != claudeSessionId_) {
                claudeSessionId_ = event.sessionId;
                qCInfo(lcDaemon).noquote() << tag() + QStringLiteral(" is Claude Code session ") + claudeSessionId_;
                if (context_.changed)
                    context_.changed();
            }
            break;
        case StreamJsonEvent::Kind::text: {
            log(QStringLiteral("INFO"), event.text);
            const auto marker = VoiceMarkerParser::parse(event.text);
            if (!marker)
                break;
            switch (marker->kind) {
            case VoiceMarkerParser::Marker::Kind::question:
                questionOpen_ = true;
                conversation(ConversationStateInfo::Kind::waitingForInput, marker->text, marker->options);
                break;
            // A later outcome answers an earlier question of the same turn.
            case VoiceMarkerParser::Marker::Kind::completed:
                questionOpen_ = false;
                outcomeSent_ = true;
                conversation(ConversationStateInfo::Kind::completed, marker->text);
                break;
            case VoiceMarkerParser::Marker::Kind::error:
                questionOpen_ = false;
                outcomeSent_ = true;
                conversation(ConversationStateInfo::Kind::error, marker->text);
                break;
            }
            break;
        }
        case StreamJsonEvent::Kind::toolUse: {
            info_.toolUsage[event.toolName] += 1;
            ToolUseEventInfo tool;
            tool.toolName = event.toolName;
            QJsonObject input;
            const QJsonObject full = StreamJsonParser::inputAsText(event.input);
            for (auto it = full.begin(); it != full.end(); ++it)
                input.insert(it.key(), TextCut::toBytes(it.value().toString(), maxTextBytes));
            tool.input = input;
            tool.timestamp = context_.clock->now();
            context_.broadcast(message(MessageType::toolUse, tool.toJson()));
            update();
            break;
        }
        case StreamJsonEvent::Kind::toolError:
            log(QStringLiteral("ERROR"), event.text);
            break;
        case StreamJsonEvent::Kind::result:
            if (staleResult_) {
                // The end of the turn the input arrived during, not of the input's own turn.
                staleResult_ = false;
                if (event.isError)
                    log(QStringLiteral("ERROR"), event.text);
                break;
            }
            turnOpen_ = false;
            if (event.isError) {
                log(QStringLiteral("ERROR"), event.text);
                if (!outcomeSent_)
                    conversation(ConversationStateInfo::Kind::error, event.text);
                finish(QStringLiteral("error"));
            } else if (questionOpen_) {
                // The session waits for the answer: it stays "running".
            } else {
                if (!outcomeSent_)
                    conversation(ConversationStateInfo::Kind::completed,
                                 event.text.trimmed().isEmpty() ? QStringLiteral("Fertig.") : event.text);
                finish(QStringLiteral("completed"));
            }
            outcomeSent_ = false;
            turnOver();
            break;
        }
    }
}

void ClaudeSession::onError(const QByteArray& line)
{
    const QString text = QString::fromUtf8(line.left(300));
    qCInfo(lcDaemon).noquote() << tag() + QStringLiteral(" stderr: ") + text;
    stderrTail_.append(text);
    if (stderrTail_.size() > 5)
        stderrTail_.removeFirst();
}

void ClaudeSession::onFinished(int exitCode, bool crashed)
{
    killTimer_.reset();
    idleTimer_.reset();
    if (process_) {
        // Whatever the session started may still run in its group.
        process_->signalGroup(SIGKILL);
    }
    process_.reset();
    qCInfo(lcDaemon).noquote() << tag() + QStringLiteral(" process ended (%1 %2)").arg(crashed ? "signal/crash" : "exit code").arg(exitCode);
    if (!ending_ && info_.isRunning()) {
        if ((crashed || exitCode != 0) && turnOpen_) {
            QString text = crashed ? QStringLiteral("Claude Code ended unexpectedly")
                                   : QStringLiteral("Claude Code ended with exit code %1").arg(exitCode);
            if (!stderrTail_.isEmpty())
                text += QStringLiteral(": ") + stderrTail_.join(QLatin1Char(' ')).left(300);
            log(QStringLiteral("ERROR"), text);
            conversation(ConversationStateInfo::Kind::error, text);
            finish(QStringLiteral("error"));
        } else {
            finish(QStringLiteral("completed"));
        }
    }
    turnOpen_ = false;
    questionOpen_ = false;
    staleResult_ = false;
    if (context_.ended)
        context_.ended();
}

void ClaudeSession::finish(const QString& status)
{
    info_.status = status;
    info_.completedAt = context_.clock->now();
    update();
}

void ClaudeSession::log(const QString& level, const QString& text)
{
    LogEntryInfo entry;
    entry.timestamp = context_.clock->now();
    entry.level = level;
    entry.sessionId = info_.id;
    entry.message = TextCut::toBytes(text, maxTextBytes);
    context_.broadcast(message(MessageType::logEntry, entry.toJson()));
}

void ClaudeSession::conversation(ConversationStateInfo::Kind kind, const QString& text, const QStringList& options)
{
    ConversationStateInfo state;
    state.sessionId = info_.id;
    state.kind = kind;
    state.question = kind == ConversationStateInfo::Kind::waitingForInput ? text : QString();
    state.options = options;
    state.summary = kind == ConversationStateInfo::Kind::completed ? text : QString();
    state.message = kind == ConversationStateInfo::Kind::error ? text : QString();
    context_.broadcast(message(MessageType::conversationState, state.toJson()));
}

void ClaudeSession::update()
{
    context_.broadcast(message(MessageType::sessionUpdate, info_.toJson()));
    if (context_.changed)
        context_.changed();
}

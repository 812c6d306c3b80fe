#include "claude/DaemonClient.h"

#include "claude/DaemonConnection.h"
#include "claude/DaemonLauncher.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "protocol/DaemonEvent.h"
#include "protocol/MessageNames.h"

#include <QStringDecoder>

namespace {

// Decodes bytes as UTF-8; unset when they are not valid UTF-8.
std::optional<QString> utf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

DaemonClient::DaemonClient(const ClaudeServices& services, QObject* parent)
    : QObject(parent)
    , clock_(*services.clock)
    , launcher_(std::make_unique<DaemonLauncher>(services.paths, *services.clock, *services.processes))
    , connection_(std::make_unique<DaemonConnection>(services.paths.socketPath, *services.clock, *services.sockets))
{
    QObject::connect(launcher_.get(), &DaemonLauncher::startingChanged, this, [this](bool starting) {
        changeAndNotify(this, isDaemonStarting_, starting, &DaemonClient::isDaemonStartingChanged);
        if (starting)
            changeAndNotify(this, daemonStartError_, std::optional<QString>(), &DaemonClient::daemonStartErrorChanged);
    });
    QObject::connect(launcher_.get(), &DaemonLauncher::failed, this, [this](const QString& error) {
        changeAndNotify(this, daemonStartError_, std::optional<QString>(error), &DaemonClient::daemonStartErrorChanged);
    });
    QObject::connect(launcher_.get(), &DaemonLauncher::ready, this, [this] { connect(); });

    QObject::connect(connection_.get(), &DaemonConnection::connected, this, &DaemonClient::handleConnected);
    QObject::connect(connection_.get(), &DaemonConnection::disconnected, this, [this] { setConnected(false); });
    QObject::connect(connection_.get(), &DaemonConnection::lineReceived, this, &DaemonClient::handleLine);
    QObject::connect(connection_.get(), &DaemonConnection::reconnectDue, this, [this] {
        if (!isConnected_)
            connection_->connectToSocket();
    });
}

DaemonClient::~DaemonClient() = default;

QString DaemonClient::executablePath() const { return launcher_->paths().executablePath(); }

QString DaemonClient::stateFilePath() const { return launcher_->paths().stateFilePath(); }

QList<ClaudeSessionInfo> DaemonClient::activeSessions() const
{
    QList<ClaudeSessionInfo> running;
    for (const ClaudeSessionInfo& session : sessions_) {
        if (session.isRunning())
            running.append(session);
    }
    return running;
}

void DaemonClient::clearLogEntries()
{
    if (logEntries_.isEmpty())
        return;
    firstLogEntryNumber_ += logEntries_.size();
    logEntries_.clear();
    emit logEntriesChanged();
}

// ---- commands

void DaemonClient::refresh()
{
    sendCommand(CommandName::queryStatus);
    sendCommand(CommandName::listSessions);
}

void DaemonClient::stopSession(const QString& sessionId)
{
    sendCommand(CommandName::stopSession, {{QStringLiteral("sessionId"), sessionId}});
}

bool DaemonClient::sendInput(const QString& sessionId, const QString& text)
{
    return sendCommand(CommandName::sendInput, {{QStringLiteral("sessionId"), sessionId}, {QStringLiteral("text"), text}});
}

void DaemonClient::speak(const QString& text) { sendCommand(CommandName::speak, {{QStringLiteral("text"), text}}); }

void DaemonClient::setSpeechEnabled(bool enabled)
{
    sendCommand(CommandName::toggleTts,
                {{QStringLiteral("enabled"), enabled ? QStringLiteral("true") : QStringLiteral("false")}});
}

void DaemonClient::selectSpeechDevice(const QString& deviceName)
{
    sendCommand(CommandName::setTtsDevice, {{QStringLiteral("deviceName"), deviceName}});
}

bool DaemonClient::sendCommand(const QString& type, const QMap<QString, QString>& parameters)
{
    const int socketFD = connection_->socketFD();
    if (socketFD < 0) {
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP→DAEMON] ERROR: Socket not connected (fd=%1), cannot send '%2'").arg(socketFD).arg(type);
        return false;
    }
    const QString commandText = QString::fromUtf8(DaemonCommand::make(type, parameters, clock_.now()).encode());
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP→DAEMON] Sending command: ") + type;
    qCDebug(lcClaude).noquote() << QStringLiteral("[APP→DAEMON]   payload: ") + commandText.left(200);

    const QByteArray line = SocketMessage{MessageType::command, commandText}.line();
    // The line feed is left out of the log so the entry stays on one line.
    qCDebug(lcClaude).noquote() << QStringLiteral("[APP→DAEMON] Full message (%1 bytes): %2")
                  .arg(line.size())
                  .arg(QString::fromUtf8(line.chopped(1)).left(300));

    const UnixSocketConnection::WriteResult result = connection_->write(line);
    qCDebug(lcClaude).noquote() << QStringLiteral("[APP→DAEMON] Written %1 bytes (expected %2)").arg(result.written).arg(line.size());
    if (result.written < 0) {
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP→DAEMON] ERROR: write() failed with errno=%1 (%2)")
                      .arg(result.error)
                      .arg(qt_error_string(result.error));
    }
    return result.written == line.size();
}

// ---- receiving

void DaemonClient::handleLine(const QByteArray& line)
{
    const QString text = utf8(line).value_or(QStringLiteral("<binary>"));
    qCInfo(lcClaude).noquote() << QStringLiteral("[DAEMON→APP] Message: ") + text.left(200);
    const auto message = SocketMessage::decode(line);
    if (!message) {
        qCWarning(lcClaude).noquote() << QStringLiteral("[DAEMON→APP] ERROR: Failed to decode SocketMessage from: ") + text.left(300);
        return;
    }
    qCDebug(lcClaude).noquote() << QStringLiteral("[DAEMON→APP] Decoded type: ") + message->type;
    handleMessage(message->type, message->payload);
}

void DaemonClient::handleMessage(const QString& type, const QString& payload)
{
    qCDebug(lcClaude).noquote() << QStringLiteral("[DAEMON→APP] Processing message type=%1, payload=%2").arg(type, payload.left(150));
    const auto event = DaemonEvent::decode(type, payload);
    if (!event) {
        if (type == MessageType::error)
            qCWarning(lcClaude).noquote() << QStringLiteral("[DAEMON→APP] ERROR: Could not decode error payload: ") + payload.left(200);
        return;
    }
    const auto& record = event->record;
    if (const auto* status = std::get_if<DaemonStatusInfo>(&record))
        handleStatus(*status);
    else if (const auto* session = std::get_if<ClaudeSessionInfo>(&record))
        upsertSession(*session);
    else if (const auto* entry = std::get_if<LogEntryInfo>(&record))
        appendLogEntry(*entry);
    else if (const auto* tool = std::get_if<ToolUseEventInfo>(&record))
        handleToolUse(*tool);
    else if (const auto* state = std::get_if<ConversationStateInfo>(&record))
        emit conversationStateReported(*state);
    else if (const auto* result = std::get_if<CommandResultInfo>(&record))
        handleCommandResult(*result);
    else if (const auto* error = std::get_if<DaemonErrorInfo>(&record))
        handleError(*error);
}

void DaemonClient::handleStatus(const DaemonStatusInfo& status)
{
    const bool first = !daemonStatus_.has_value();
    daemonStatus_ = status;
    emit daemonStatusChanged();
    setConnected(true);
    qCInfo(lcClaude).noquote() << QStringLiteral("[DAEMON→APP] Daemon version: %1, sessions: %2/%3")
                  .arg(status.version)
                  .arg(status.activeSessions)
                  .arg(status.maxSessions);
    if (!first)
        return;
    if (status.version.startsWith(QLatin1String("2."))) {
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Daemon v2.0+ detected — sending voice control commands");
        sendCommand(CommandName::listSpeechDevices);
    } else {
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Daemon v%1 — voice control commands skipped (requires v2.0+)").arg(status.version);
    }
}

void DaemonClient::handleToolUse(const ToolUseEventInfo& event)
{
    LogEntryInfo entry;
    entry.timestamp = event.timestamp;
    entry.level = QStringLiteral("TOOL");
    entry.message = QStringLiteral("Tool: ") + event.toolName;
    if (event.input) {
        QMap<QString, QString> metadata;
        QStringList values;
        for (auto it = event.input->begin(); it != event.input->end(); ++it) {
            metadata.insert(it.key(), it.value().toString());
            values.append(it.value().toString());
        }
        entry.metadata = metadata;
        entry.message += QStringLiteral(" — ") + values.join(QStringLiteral(", "));
    }
    appendLogEntry(entry);
}

void DaemonClient::upsertSession(const ClaudeSessionInfo& session)
{
    for (ClaudeSessionInfo& existing : sessions_) {
        if (existing.id == session.id) {
            existing = session;
            emit sessionsChanged();
            return;
        }
    }
    sessions_.prepend(session);
    if (sessions_.size() > maxSessions)
        sessions_.resize(maxSessions);
    emit sessionsChanged();
}

void DaemonClient::appendLogEntry(const LogEntryInfo& entry)
{
    // Every path is capped: a daemon repeating an error must not grow the list for ever.
    logEntries_.append(entry);
    if (logEntries_.size() > maxLogEntries) {
        const qsizetype excess = logEntries_.size() - maxLogEntries;
        logEntries_.remove(0, excess);
        firstLogEntryNumber_ += excess;
    }
    emit logEntriesChanged();
}

void DaemonClient::handleCommandResult(const CommandResultInfo& result)
{
    if (result.sessions) {
        sessions_ = *result.sessions;
        emit sessionsChanged();
        return;
    }
    if (result.session) {
        upsertSession(*result.session);
        return;
    }
    if (!result.speech)
        return;
    if (result.speech->devices)
        changeAndNotify(this, availableSpeechDevices_, *result.speech->devices, &DaemonClient::availableSpeechDevicesChanged);
    if (result.speech->ttsEnabled)
        emit speechEnabledReported(*result.speech->ttsEnabled);
}

void DaemonClient::handleError(const DaemonErrorInfo& error)
{
    qCWarning(lcClaude).noquote() << QStringLiteral("[DAEMON→APP] ERROR from daemon: ") + error.error;
    LogEntryInfo entry;
    entry.timestamp = clock_.now();
    entry.level = QStringLiteral("ERROR");
    entry.message = error.error;
    appendLogEntry(entry);
}

// ---- daemon process

void DaemonClient::startDaemon() { launcher_->start(); }

void DaemonClient::stopDaemon()
{
    launcher_->terminate(daemonStatus_ ? daemonStatus_->pid : 0);
    disconnect();
    launcher_->removeLeftovers();
}

void DaemonClient::restartDaemon()
{
    stopDaemon();
    launcher_->startLater(std::chrono::seconds(1));
}

// ---- connection (the socket work lives in DaemonConnection)

void DaemonClient::connect()
{
    if (!isConnected_)
        connection_->connectToSocket();
    connection_->armReconnect();
}

void DaemonClient::handleConnected()
{
    setConnected(true);
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Sending initial commands: query_status, list_sessions");
    refresh();
    emit connected();
}

void DaemonClient::disconnect()
{
    connection_->stopReconnecting();
    connection_->handleDisconnect();
}

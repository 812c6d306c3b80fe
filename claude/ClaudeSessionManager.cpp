#include "claude/ClaudeSessionManager.h"

#include "claude/DaemonConnection.h"
#include "claude/DaemonLauncher.h"
#include "claude/TerminalSessionController.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "protocol/MessageNames.h"
#include "settings/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <cassert>

namespace {

std::optional<ClaudeServices>& sharedServices()
{
    static std::optional<ClaudeServices> services;
    return services;
}

std::optional<QJsonDocument> parseJson(const QByteArray& bytes)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

std::optional<QJsonObject> parseObject(const QByteArray& bytes)
{
    const auto document = parseJson(bytes);
    if (!document || !document->isObject())
        return std::nullopt;
    return document->object();
}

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

QString ClaudeSessionManager::label(LogFilter filter)
{
    switch (filter) {
    case LogFilter::all: return QStringLiteral("All");
    case LogFilter::tools: return QStringLiteral("Tools");
    case LogFilter::errors: return QStringLiteral("Errors");
    case LogFilter::security: return QStringLiteral("Security");
    }
    return {};
}

QList<ClaudeSessionManager::LogFilter> ClaudeSessionManager::allLogFilters()
{
    return {LogFilter::all, LogFilter::tools, LogFilter::errors, LogFilter::security};
}

void ClaudeSessionManager::configureShared(const ClaudeServices& services) { sharedServices() = services; }

ClaudeSessionManager& ClaudeSessionManager::shared()
{
    assert(sharedServices() && "configureShared() must run before shared()");
    // Never destroyed: the daemon it started outlives the application.
    static auto* instance = new ClaudeSessionManager(*sharedServices());
    return *instance;
}

ClaudeSessionManager::ClaudeSessionManager(const ClaudeServices& services, QObject* parent)
    : QObject(parent)
    , clock_(*services.clock)
    , launcher_(std::make_unique<DaemonLauncher>(services.paths, *services.clock, *services.processes))
    , connection_(std::make_unique<DaemonConnection>(services.paths.socketPath, *services.clock, *services.sockets))
    , terminal_(std::make_unique<TerminalSessionController>(
          TerminalSessionController::Services{*services.terminal, *services.clock, *services.settings, *this},
          services.shell))
{
    QObject::connect(terminal_.get(), &TerminalSessionController::ttsEnabledChanged, this,
                     &ClaudeSessionManager::ttsEnabledChanged);
    QObject::connect(terminal_.get(), &TerminalSessionController::selectedAirPlayDeviceChanged, this,
                     &ClaudeSessionManager::selectedAirPlayDeviceChanged);
    QObject::connect(terminal_.get(), &TerminalSessionController::terminalSessionIdChanged, this,
                     &ClaudeSessionManager::terminalSessionIdChanged);
    QObject::connect(terminal_.get(), &TerminalSessionController::terminalRepoPathChanged, this,
                     &ClaudeSessionManager::terminalRepoPathChanged);
    QObject::connect(terminal_.get(), &TerminalSessionController::terminalSessionActiveChanged, this,
                     &ClaudeSessionManager::terminalSessionActiveChanged);
    QObject::connect(terminal_.get(), &TerminalSessionController::terminalMonitorEnabledChanged, this,
                     &ClaudeSessionManager::terminalMonitorEnabledChanged);
    QObject::connect(launcher_.get(), &DaemonLauncher::startingChanged, this, [this](bool starting) {
        setDaemonStarting(starting);
        if (starting)
            setDaemonStartError(std::nullopt);
    });
    QObject::connect(launcher_.get(), &DaemonLauncher::failed, this,
                     [this](const QString& error) { setDaemonStartError(error); });
    QObject::connect(launcher_.get(), &DaemonLauncher::ready, this, [this] { connect(); });

    QObject::connect(connection_.get(), &DaemonConnection::connected, this, &ClaudeSessionManager::handleConnected);
    QObject::connect(connection_.get(), &DaemonConnection::disconnected, this, [this] { setConnected(false); });
    QObject::connect(connection_.get(), &DaemonConnection::lineReceived, this, &ClaudeSessionManager::handleLine);
    QObject::connect(connection_.get(), &DaemonConnection::reconnectDue, this, [this] {
        if (!isConnected_)
            connection_->connectToSocket();
    });
}

ClaudeSessionManager::~ClaudeSessionManager() = default;

QString ClaudeSessionManager::socketPath() const { return launcher_->paths().socketPath; }

QString ClaudeSessionManager::executablePath() const { return launcher_->paths().executablePath(); }

QString ClaudeSessionManager::stateFilePath() const { return launcher_->paths().stateFilePath(); }

const QByteArray& ClaudeSessionManager::buffer() const { return connection_->pending(); }

// ---- published fields

void ClaudeSessionManager::setSelectedSessionIdText(const QString& id)
{
    setSelectedSessionId(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void ClaudeSessionManager::appendConversationEntry(const AppConversationEntry& entry)
{
    conversationEntries_.append(entry);
    emit conversationEntriesChanged();
}

void ClaudeSessionManager::clearConversation()
{
    if (!conversationEntries_.isEmpty()) {
        conversationEntries_.clear();
        emit conversationEntriesChanged();
    }
    setConversationState(AppConversationState::idle());
    setLastQuestion(std::nullopt);
}

void ClaudeSessionManager::clearLogEntries()
{
    if (logEntries_.isEmpty())
        return;
    logEntries_.clear();
    emit logEntriesChanged();
}

// ---- terminal session and spoken output

const std::optional<QString>& ClaudeSessionManager::selectedAirPlayDevice() const { return terminal_->selectedAirPlayDevice(); }
bool ClaudeSessionManager::ttsEnabled() const { return terminal_->ttsEnabled(); }
const std::optional<QString>& ClaudeSessionManager::terminalSessionId() const { return terminal_->terminalSessionId(); }
const std::optional<QString>& ClaudeSessionManager::terminalRepoPath() const { return terminal_->terminalRepoPath(); }
bool ClaudeSessionManager::terminalSessionActive() const { return terminal_->terminalSessionActive(); }
const std::optional<QString>& ClaudeSessionManager::terminalWindowID() const { return terminal_->terminalWindowID(); }
bool ClaudeSessionManager::terminalMonitorEnabled() const { return terminal_->terminalMonitorEnabled(); }

void ClaudeSessionManager::startTerminalSession(const QString& repoPath) { terminal_->startTerminalSession(repoPath); }
void ClaudeSessionManager::stopTerminalSession() { terminal_->stopTerminalSession(); }
void ClaudeSessionManager::sendVoiceInput(const QString& text) { terminal_->sendVoiceInput(text); }
void ClaudeSessionManager::sendVoiceInputToTerminal(const QString& text) { terminal_->sendVoiceInputToTerminal(text); }
void ClaudeSessionManager::setTTS(std::optional<bool> enabled) { terminal_->setTTS(enabled); }
void ClaudeSessionManager::selectAirPlayDevice(const QString& deviceName) { terminal_->selectAirPlayDevice(deviceName); }
void ClaudeSessionManager::setTerminalMonitorEnabled(bool enabled) { terminal_->setTerminalMonitorEnabled(enabled); }
void ClaudeSessionManager::startTerminalMonitor() { terminal_->startTerminalMonitor(); }
void ClaudeSessionManager::stopTerminalMonitor() { terminal_->stopTerminalMonitor(); }
void ClaudeSessionManager::handleMonitorEvent(const TerminalOutputEvent& event) { terminal_->handleMonitorEvent(event); }

std::optional<QString> ClaudeSessionManager::firstActiveSessionId() const
{
    const QList<ClaudeSessionInfo> active = activeSessions();
    return active.isEmpty() ? std::nullopt : std::optional<QString>(active.first().id);
}

// ---- derived lists

QList<ClaudeSessionInfo> ClaudeSessionManager::activeSessions() const
{
    QList<ClaudeSessionInfo> running;
    for (const ClaudeSessionInfo& session : sessions_) {
        if (session.isRunning())
            running.append(session);
    }
    return running;
}

QList<LogEntryInfo> ClaudeSessionManager::filteredLogs() const
{
    QList<LogEntryInfo> result;
    for (const LogEntryInfo& entry : logEntries_) {
        if (selectedSessionId_ && entry.sessionId != selectedSessionId_)
            continue;
        bool keep = true;
        switch (logFilter_) {
        case LogFilter::all: break;
        case LogFilter::tools: keep = entry.level == QLatin1String("TOOL"); break;
        case LogFilter::errors: keep = entry.level == QLatin1String("ERROR") || entry.level == QLatin1String("WARN"); break;
        case LogFilter::security: keep = entry.level == QLatin1String("SEC"); break;
        }
        if (keep && !searchText_.isEmpty())
            keep = entry.message.contains(searchText_, Qt::CaseInsensitive);
        if (keep)
            result.append(entry);
    }
    return result;
}

// ---- sending

void ClaudeSessionManager::sendCommand(const QString& type, const QMap<QString, QString>& parameters)
{
    if (socketFD() < 0) {
        Log::line(QStringLiteral("[APP→DAEMON] ERROR: Socket not connected (fd=%1), cannot send '%2'").arg(socketFD()).arg(type));
        return;
    }
    const QString commandText = QString::fromUtf8(DaemonCommand::make(type, parameters, clock_.now()).encode());
    Log::line(QStringLiteral("[APP→DAEMON] Sending command: ") + type);
    Log::line(QStringLiteral("[APP→DAEMON]   payload: ") + commandText.left(200));

    const QByteArray line = SocketMessage{MessageType::command, commandText}.line();
    // The line feed is left out of the log so the entry stays on one line.
    Log::line(QStringLiteral("[APP→DAEMON] Full message (%1 bytes): %2")
                  .arg(line.size())
                  .arg(QString::fromUtf8(line.chopped(1)).left(300)));

    const UnixSocketConnection::WriteResult result = connection_->write(line);
    Log::line(QStringLiteral("[APP→DAEMON] Written %1 bytes (expected %2)").arg(result.written).arg(line.size()));
    if (result.written < 0) {
        Log::line(QStringLiteral("[APP→DAEMON] ERROR: write() failed with errno=%1 (%2)")
                      .arg(result.error)
                      .arg(qt_error_string(result.error)));
    }
}

// ---- receiving

void ClaudeSessionManager::processReceivedData(const QByteArray& chunk) { connection_->receive(chunk); }

void ClaudeSessionManager::handleLine(const QByteArray& line)
{
    const QString text = utf8(line).value_or(QStringLiteral("<binary>"));
    Log::line(QStringLiteral("[DAEMON→APP] Message: ") + text.left(200));
    const auto message = SocketMessage::decode(line);
    if (!message) {
        Log::line(QStringLiteral("[DAEMON→APP] ERROR: Failed to decode SocketMessage from: ") + text.left(300));
        return;
    }
    Log::line(QStringLiteral("[DAEMON→APP] Decoded type: ") + message->type);
    handleMessage(message->type, message->payload);
}

void ClaudeSessionManager::handleMessage(const QString& type, const QString& payload)
{
    // A QString always converts to UTF-8, so the payload check of the wire cannot fail here.
    const QByteArray bytes = payload.toUtf8();
    Log::line(QStringLiteral("[DAEMON→APP] Processing message type=%1, payload=%2").arg(type, payload.left(150)));

    if (type == MessageType::daemonStatus || type == MessageType::heartbeat) {
        if (const auto object = parseObject(bytes))
            handleStatus(*object);
    } else if (type == MessageType::sessionUpdate) {
        const auto object = parseObject(bytes);
        const auto session = object ? ClaudeSessionInfo::decode(*object) : std::nullopt;
        if (session)
            upsertSession(*session);
    } else if (type == MessageType::logEntry) {
        const auto object = parseObject(bytes);
        const auto entry = object ? LogEntryInfo::decode(*object) : std::nullopt;
        if (entry)
            appendLogEntry(*entry, true);
    } else if (type == MessageType::toolUse) {
        const auto object = parseObject(bytes);
        const auto event = object ? ToolUseEventInfo::decode(*object) : std::nullopt;
        if (!event)
            return;
        LogEntryInfo entry;
        entry.timestamp = event->timestamp;
        entry.level = QStringLiteral("TOOL");
        entry.message = QStringLiteral("Tool: ") + event->toolName;
        if (event->input) {
            QMap<QString, QString> metadata;
            QStringList values;
            for (auto it = event->input->begin(); it != event->input->end(); ++it) {
                metadata.insert(it.key(), it.value().toString());
                values.append(it.value().toString());
            }
            entry.metadata = metadata;
            entry.message += QStringLiteral(" — ") + values.join(QStringLiteral(", "));
        }
        appendLogEntry(entry, true);
    } else if (type == MessageType::conversationState) {
        const auto object = parseObject(bytes);
        if (!object || !object->value(QLatin1String("state")).isObject())
            return;
        const QJsonObject state = object->value(QLatin1String("state")).toObject();
        applyConversationState(state);
        if (object->value(QLatin1String("session_id")).isString()
            && state.value(QLatin1String("type")) == QLatin1String("waiting_for_input")
            && state.value(QLatin1String("question")).isString()) {
            AppConversationEntry entry;
            entry.speaker = AppConversationEntry::Speaker::claude;
            entry.text = state.value(QLatin1String("question")).toString();
            entry.timestamp = clock_.now();
            appendConversationEntry(entry);
        }
    } else if (type == MessageType::commandResult) {
        handleCommandResult(bytes);
    } else if (type == MessageType::error) {
        handleError(payload);
    }
}

void ClaudeSessionManager::handleStatus(const QJsonObject& payload)
{
    const auto status = DaemonStatusInfo::decode(payload);
    if (!status)
        return;
    const bool first = !daemonStatus_.has_value();
    daemonStatus_ = status;
    emit daemonStatusChanged();
    setConnected(true);
    Log::line(QStringLiteral("[DAEMON→APP] Daemon version: %1, sessions: %2/%3")
                  .arg(status->version)
                  .arg(status->activeSessions)
                  .arg(status->maxSessions));
    if (!first)
        return;
    if (status->version.startsWith(QLatin1String("2."))) {
        Log::line(QStringLiteral("[APP] Daemon v2.0+ detected — sending voice control commands"));
        sendCommand(CommandName::listAirplayDevices);
    } else {
        Log::line(QStringLiteral("[APP] Daemon v%1 — voice control commands skipped (requires v2.0+)").arg(status->version));
    }
}

void ClaudeSessionManager::upsertSession(const ClaudeSessionInfo& session)
{
    for (ClaudeSessionInfo& existing : sessions_) {
        if (existing.id == session.id) {
            existing = session;
            emit sessionsChanged();
            return;
        }
    }
    sessions_.prepend(session);
    emit sessionsChanged();
}

void ClaudeSessionManager::appendLogEntry(const LogEntryInfo& entry, bool capped)
{
    logEntries_.append(entry);
    if (capped && logEntries_.size() > maxLogEntries)
        logEntries_.remove(0, logEntries_.size() - maxLogEntries);
    emit logEntriesChanged();
}

void ClaudeSessionManager::handleCommandResult(const QByteArray& payload)
{
    const auto document = parseJson(payload);
    if (document && document->isArray()) {
        QList<ClaudeSessionInfo> list;
        bool complete = true;
        for (const QJsonValue& element : document->array()) {
            const auto session = element.isObject() ? ClaudeSessionInfo::decode(element.toObject()) : std::nullopt;
            if (!session) {
                complete = false;
                break;
            }
            list.append(*session);
        }
        if (complete) {
            sessions_ = list;
            emit sessionsChanged();
            return;
        }
    }
    if (!document || !document->isObject())
        return;
    const QJsonObject object = document->object();
    if (const auto session = ClaudeSessionInfo::decode(object)) {
        upsertSession(*session);
        return;
    }
    const SpeechStateInfo speech = SpeechStateInfo::decode(object);
    if (speech.devices)
        assign(availableAirPlayDevices_, *speech.devices, &ClaudeSessionManager::availableAirPlayDevicesChanged);
    if (speech.ttsEnabled)
        terminal_->applyReportedTtsEnabled(*speech.ttsEnabled);
}

void ClaudeSessionManager::handleError(const QString& payload)
{
    const auto error = DaemonErrorInfo::decode(payload.toUtf8());
    if (!error) {
        Log::line(QStringLiteral("[DAEMON→APP] ERROR: Could not decode error payload: ") + payload.left(200));
        return;
    }
    Log::line(QStringLiteral("[DAEMON→APP] ERROR from daemon: ") + error->error);
    LogEntryInfo entry;
    entry.timestamp = clock_.now();
    entry.level = QStringLiteral("ERROR");
    entry.message = error->error;
    appendLogEntry(entry, false);
}

void ClaudeSessionManager::applyConversationState(const QJsonObject& state)
{
    const QJsonValue typeValue = state.value(QLatin1String("type"));
    const QString kind = typeValue.isString() ? typeValue.toString() : QStringLiteral("idle");
    auto text = [&state](const char* key, const QString& fallback) {
        const QJsonValue v = state.value(QLatin1String(key));
        return v.isString() ? v.toString() : fallback;
    };
    if (kind == QLatin1String("idle")) {
        setConversationState(AppConversationState::idle());
        setLastQuestion(std::nullopt);
    } else if (kind == QLatin1String("processing")) {
        setConversationState(AppConversationState::processing());
    } else if (kind == QLatin1String("waiting_for_input")) {
        const QString question = text("question", QStringLiteral("Claude hat eine Frage."));
        QStringList options;
        const QJsonValue optionsValue = state.value(QLatin1String("options"));
        bool allStrings = optionsValue.isArray();
        for (const QJsonValue& option : optionsValue.toArray()) {
            allStrings = allStrings && option.isString();
            options.append(option.toString());
        }
        setConversationState(AppConversationState::waitingForInput(question, allStrings ? options : QStringList()));
        setLastQuestion(question);
    } else if (kind == QLatin1String("completed")) {
        setConversationState(AppConversationState::completed(text("summary", QStringLiteral("Fertig."))));
        setLastQuestion(std::nullopt);
    } else if (kind == QLatin1String("error")) {
        setConversationState(AppConversationState::error(text("message", QStringLiteral("Unbekannter Fehler"))));
    }
}

// ---- daemon process (the sequence lives in DaemonLauncher)

void ClaudeSessionManager::startDaemon() { launcher_->start(); }

void ClaudeSessionManager::stopDaemon()
{
    launcher_->terminate(daemonStatus_ ? daemonStatus_->pid : 0);
    disconnect();
    launcher_->removeLeftovers();
}

void ClaudeSessionManager::restartDaemon()
{
    stopDaemon();
    launcher_->startLater(std::chrono::seconds(1));
}

void ClaudeSessionManager::killOrphanedDaemons() { launcher_->killOrphanedDaemons(); }

// ---- connection (the socket work lives in DaemonConnection)

void ClaudeSessionManager::connect()
{
    if (!isConnected_)
        connection_->connectToSocket();
    connection_->armReconnect();
}

void ClaudeSessionManager::handleConnected()
{
    setConnected(true);
    Log::line(QStringLiteral("[APP] Sending initial commands: query_status, list_sessions"));
    sendCommand(CommandName::queryStatus);
    sendCommand(CommandName::listSessions);
    // The device list (which brings the daemon's switch) is asked for once per
    // run; a daemon started again since then begins with speech off, so tell
    // it what this application shows.
    if (daemonStatus_.has_value() && ttsEnabled()) {
        sendCommand(CommandName::toggleTts, {{QStringLiteral("enabled"), QStringLiteral("true")}});
        if (const auto& device = selectedAirPlayDevice())
            sendCommand(CommandName::setTtsDevice, {{QStringLiteral("deviceName"), *device}});
    }
}

void ClaudeSessionManager::connectToSocket() { connection_->connectToSocket(); }
void ClaudeSessionManager::setupReadSource() { connection_->setupReadSource(); }
void ClaudeSessionManager::handleDisconnect() { connection_->handleDisconnect(); }

void ClaudeSessionManager::disconnect()
{
    connection_->stopReconnecting();
    connection_->handleDisconnect();
}

int ClaudeSessionManager::socketFD() const { return connection_->socketFD(); }

#pragma once

#include "claude/ClaudeServices.h"
#include "common/ChangeNotify.h"
#include "protocol/DaemonRecords.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Clock;
class DaemonConnection;
class DaemonLauncher;

// The application's one contact with the RederiVidava daemon: starts and stops
// it (DaemonLauncher), keeps the socket (DaemonConnection), sends its commands
// through typed calls (the only code that builds them) and publishes what the
// daemon reports: its status, its sessions, its log and its speech devices.
// Conversation states and the speech switch go out as signals to their owners.
class DaemonClient : public QObject {
    Q_OBJECT

public:
    static constexpr int maxLogEntries = 500;
    // Sessions the daemon reported one by one; its own list holds fewer.
    static constexpr int maxSessions = 500;

    // Uses the paths, the clock, the process runner and the socket client of the services.
    explicit DaemonClient(const ClaudeServices& services, QObject* parent = nullptr);
    ~DaemonClient() override;

    bool isConnected() const { return isConnected_; }
    const std::optional<DaemonStatusInfo>& daemonStatus() const { return daemonStatus_; }
    bool isDaemonStarting() const { return isDaemonStarting_; }
    const std::optional<QString>& daemonStartError() const { return daemonStartError_; }
    QString executablePath() const;
    QString stateFilePath() const;

    const QList<ClaudeSessionInfo>& sessions() const { return sessions_; }
    QList<ClaudeSessionInfo> activeSessions() const;
    const QList<LogEntryInfo>& logEntries() const { return logEntries_; }
    // The running number of the first log entry: how many were dropped or cleared before it.
    qint64 firstLogEntryNumber() const { return firstLogEntryNumber_; }
    QStringList availableSpeechDevices() const { return availableSpeechDevices_; }
    void clearLogEntries();

    // The daemon process (the sequence lives in DaemonLauncher).
    void startDaemon();
    void stopDaemon();
    void restartDaemon();

    // The connection: one attempt now, then one every 5 s while disconnected.
    void connect();
    void disconnect();

    // Commands.
    void refresh();  // the status and the session list
    void stopSession(const QString& sessionId);
    // False when the line could not be written whole (no connection, write error).
    bool sendInput(const QString& sessionId, const QString& text);
    void speak(const QString& text);
    void setSpeechEnabled(bool enabled);
    void selectSpeechDevice(const QString& deviceName);

signals:
    void isConnectedChanged();
    void daemonStatusChanged();
    void isDaemonStartingChanged();
    void daemonStartErrorChanged();
    void sessionsChanged();
    void logEntriesChanged();
    void availableSpeechDevicesChanged();
    // Connected and the initial commands sent.
    void connected();
    void conversationStateReported(const ConversationStateInfo& state);
    // The daemon says whether it speaks.
    void speechEnabledReported(bool enabled);

private:
    bool sendCommand(const QString& type, const QMap<QString, QString>& parameters = {});
    void setConnected(bool connected) { changeAndNotify(this, isConnected_, connected, &DaemonClient::isConnectedChanged); }
    void handleConnected();
    void handleLine(const QByteArray& line);
    void handleMessage(const QString& type, const QString& payload);
    void handleStatus(const DaemonStatusInfo& status);
    void handleToolUse(const ToolUseEventInfo& event);
    void handleCommandResult(const CommandResultInfo& result);
    void handleError(const DaemonErrorInfo& error);
    void upsertSession(const ClaudeSessionInfo& session);
    void appendLogEntry(const LogEntryInfo& entry);

    Clock& clock_;
    std::unique_ptr<DaemonLauncher> launcher_;
    std::unique_ptr<DaemonConnection> connection_;

    bool isConnected_ = false;
    std::optional<DaemonStatusInfo> daemonStatus_;
    bool isDaemonStarting_ = false;
    std::optional<QString> daemonStartError_;
    QList<ClaudeSessionInfo> sessions_;
    QList<LogEntryInfo> logEntries_;
    qint64 firstLogEntryNumber_ = 0;
    QStringList availableSpeechDevices_;
};

#pragma once

#include "claude/AppConversation.h"
#include "claude/ClaudeServices.h"
#include "claude/ClaudeVoiceOperations.h"
#include "claude/TerminalOutputEvent.h"
#include "claude/TerminalSessionHost.h"
#include "protocol/DaemonRecords.h"

#include <QByteArray>
#include <QJsonObject>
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
class TerminalSessionController;

// The application's one contact with the RederiVidava daemon and what the
// windows show of it. Starting and stopping live in DaemonLauncher, the socket
// in DaemonConnection, the interactive terminal session and spoken output in
// TerminalSessionController; the manager wires their signals, speaks the
// protocol and publishes what the daemon and the terminal report.
class ClaudeSessionManager : public QObject, public ClaudeVoiceOperations, private TerminalSessionHost {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QString selectedSessionId READ selectedSessionIdText WRITE setSelectedSessionIdText NOTIFY selectedSessionIdChanged)
    Q_PROPERTY(LogFilter logFilter READ logFilter WRITE setLogFilter NOTIFY logFilterChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isDaemonStarting READ isDaemonStarting NOTIFY isDaemonStartingChanged)
    Q_PROPERTY(QStringList availableAirPlayDevices READ availableAirPlayDevices NOTIFY availableAirPlayDevicesChanged)
    Q_PROPERTY(bool ttsEnabled READ ttsEnabled NOTIFY ttsEnabledChanged)
    Q_PROPERTY(bool terminalSessionActive READ terminalSessionActive NOTIFY terminalSessionActiveChanged)
    Q_PROPERTY(bool terminalMonitorEnabled READ terminalMonitorEnabled NOTIFY terminalMonitorEnabledChanged)

public:
    enum class LogFilter { all, tools, errors, security };
    Q_ENUM(LogFilter)
    static QString label(LogFilter filter);  // "All", "Tools", "Errors", "Security"
    static QList<LogFilter> allLogFilters();

    static constexpr int maxLogEntries = 500;

    // The application wires the real services once; shared() builds the instance on first use.
    static void configureShared(const ClaudeServices& services);
    static ClaudeSessionManager& shared();

    explicit ClaudeSessionManager(const ClaudeServices& services, QObject* parent = nullptr);
    ~ClaudeSessionManager() override;

    bool isConnected() const { return isConnected_; }
    const std::optional<DaemonStatusInfo>& daemonStatus() const { return daemonStatus_; }
    const QList<ClaudeSessionInfo>& sessions() const { return sessions_; }
    const QList<LogEntryInfo>& logEntries() const { return logEntries_; }
    const std::optional<QString>& selectedSessionId() const { return selectedSessionId_; }
    LogFilter logFilter() const { return logFilter_; }
    QString searchText() const { return searchText_; }
    bool isDaemonStarting() const { return isDaemonStarting_; }
    const std::optional<QString>& daemonStartError() const { return daemonStartError_; }
    const AppConversationState& conversationState() const { return conversationState_; }
    const QList<AppConversationEntry>& conversationEntries() const { return conversationEntries_; }
    const std::optional<QString>& lastQuestion() const { return lastQuestion_; }
    QStringList availableAirPlayDevices() const { return availableAirPlayDevices_; }
    const std::optional<QString>& selectedAirPlayDevice() const;
    bool ttsEnabled() const;
    const std::optional<QString>& terminalSessionId() const;
    const std::optional<QString>& terminalRepoPath() const;
    bool terminalSessionActive() const;
    const std::optional<QString>& terminalWindowID() const;
    bool terminalMonitorEnabled() const;

    void setSelectedSessionId(const std::optional<QString>& id) { assign(selectedSessionId_, id, &ClaudeSessionManager::selectedSessionIdChanged); }
    void setLogFilter(LogFilter filter) { assign(logFilter_, filter, &ClaudeSessionManager::logFilterChanged); }
    void setSearchText(const QString& text) { assign(searchText_, text, &ClaudeSessionManager::searchTextChanged); }
    void setConversationState(const AppConversationState& state) override { assign(conversationState_, state, &ClaudeSessionManager::conversationStateChanged); }
    void appendConversationEntry(const AppConversationEntry& entry) override;
    // Empties the transcript; the state goes back to idle and the question is forgotten.
    void clearConversation();
    void clearLogEntries();

    // The terminal session and spoken output (carried out by the terminal session controller).
    void startTerminalSession(const QString& repoPath) override;
    void stopTerminalSession() override;
    void sendVoiceInput(const QString& text) override;
    void sendVoiceInputToTerminal(const QString& text);
    void setTTS(std::optional<bool> enabled = std::nullopt) override;
    void selectAirPlayDevice(const QString& deviceName) override;
    void setTerminalMonitorEnabled(bool enabled) override;
    void startTerminalMonitor();
    void stopTerminalMonitor();
    void handleMonitorEvent(const TerminalOutputEvent& event);

    QString socketPath() const;
    QString executablePath() const;
    QString stateFilePath() const;
    int socketFD() const;
    const QByteArray& buffer() const;  // the unfinished line received so far

    // Derived lists for the monitor window.
    QList<ClaudeSessionInfo> activeSessions() const;
    QList<LogEntryInfo> filteredLogs() const;

    // Protocol.
    void sendCommand(const QString& type, const QMap<QString, QString>& parameters = {}) override;
    void processReceivedData(const QByteArray& chunk);
    void handleMessage(const QString& type, const QString& payload);
    void applyConversationState(const QJsonObject& state);

    // Daemon process.
    void startDaemon();
    void stopDaemon();
    void restartDaemon();
    void killOrphanedDaemons();

    // Connection.
    void connect();
    void connectToSocket();
    void setupReadSource();
    void handleDisconnect();
    void disconnect();

signals:
    void isConnectedChanged();
    void daemonStatusChanged();
    void sessionsChanged();
    void logEntriesChanged();
    void selectedSessionIdChanged();
    void logFilterChanged();
    void searchTextChanged();
    void isDaemonStartingChanged();
    void daemonStartErrorChanged();
    void conversationStateChanged();
    void conversationEntriesChanged();
    void lastQuestionChanged();
    void availableAirPlayDevicesChanged();
    void selectedAirPlayDeviceChanged();
    void ttsEnabledChanged();
    void terminalSessionIdChanged();
    void terminalRepoPathChanged();
    void terminalSessionActiveChanged();
    void terminalMonitorEnabledChanged();

private:
    template <typename T>
    void assign(T& field, const T& value, void (ClaudeSessionManager::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    QString selectedSessionIdText() const { return selectedSessionId_.value_or(QString()); }
    void setSelectedSessionIdText(const QString& id);
    void setConnected(bool connected) { assign(isConnected_, connected, &ClaudeSessionManager::isConnectedChanged); }
    void setDaemonStarting(bool starting) { assign(isDaemonStarting_, starting, &ClaudeSessionManager::isDaemonStartingChanged); }
    void setDaemonStartError(const std::optional<QString>& error) { assign(daemonStartError_, error, &ClaudeSessionManager::daemonStartErrorChanged); }
    void setLastQuestion(const std::optional<QString>& question) { assign(lastQuestion_, question, &ClaudeSessionManager::lastQuestionChanged); }
    void setLastQuestion(const QString& question) override { setLastQuestion(std::optional<QString>(question)); }
    std::optional<QString> firstActiveSessionId() const override;
    void handleLine(const QByteArray& line);
    void handleConnected();
    void handleStatus(const QJsonObject& payload);
    void upsertSession(const ClaudeSessionInfo& session);
    void appendLogEntry(const LogEntryInfo& entry, bool capped);
    void handleCommandResult(const QByteArray& payload);
    void handleError(const QString& payload);

    Clock& clock_;
    std::unique_ptr<DaemonLauncher> launcher_;
    std::unique_ptr<DaemonConnection> connection_;
    std::unique_ptr<TerminalSessionController> terminal_;

    bool isConnected_ = false;
    std::optional<DaemonStatusInfo> daemonStatus_;
    QList<ClaudeSessionInfo> sessions_;
    QList<LogEntryInfo> logEntries_;
    std::optional<QString> selectedSessionId_;
    LogFilter logFilter_ = LogFilter::all;
    QString searchText_;
    bool isDaemonStarting_ = false;
    std::optional<QString> daemonStartError_;
    AppConversationState conversationState_;
    QList<AppConversationEntry> conversationEntries_;
    std::optional<QString> lastQuestion_;
    QStringList availableAirPlayDevices_;
};

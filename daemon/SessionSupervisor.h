#pragma once

#include "daemon/OrphanGroupReaper.h"
#include "daemon/SessionTable.h"
#include "protocol/DaemonRecords.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class ClaudeSession;
class Clock;
class OrphanGroupReaper;
class SessionProcessLauncher;
class StateFile;
class Timer;

// The daemon's Claude Code sessions: starts them within the limit, routes
// input and stop requests, keeps the table and the state file current, and
// ends every process when the daemon goes down.
class SessionSupervisor {
public:
    static constexpr int keptSessions = 50;
    // How long shutdown waits after SIGKILL for the processes to be reaped.
    static constexpr std::chrono::milliseconds reapGrace{2000};

    struct Services {
        SessionProcessLauncher* launcher = nullptr;
        Clock* clock = nullptr;
        StateFile* state = nullptr;  // optional
        // Optional: records each session's process group in the state file, and
        // ends those a daemon that died without shutting down left behind.
        ProcessInspector* processes = nullptr;
        QString claudeProgram = QStringLiteral("claude");
        qint64 daemonPid = 0;
        std::function<void(const SocketMessage&)> broadcast;
        // How long a session whose turn is over keeps its process.
        std::chrono::milliseconds idleLimit{std::chrono::minutes(10)};
    };

    // The session record, or the error text for the client.
    struct Outcome {
        std::optional<ClaudeSessionInfo> session;
        QString error;
    };

    explicit SessionSupervisor(Services services);
    ~SessionSupervisor();

    // Reads the state file: sessions that were running are "interrupted" now,
    // and process groups the last daemon left running are ended.
    void restore();
    // Parameters "prompt", "repoPath", optional "disabledTools" (comma-separated) and "source".
    Outcome startSession(const QJsonObject& parameters);
    // A session without a process is resumed with the text when Claude Code knows its conversation.
    Outcome sendInput(const QString& id, const QString& text);
    Outcome stopSession(const QString& id);
    // Ends every session process (and those left by the last daemon); done runs once all are gone or the bound
    // (the kill grace plus reapGrace) has passed.
    void shutdown(std::function<void()> done);
    // Writes the state file.
    void persist(bool cleanShutdown);

    const SessionTable& table() const { return table_; }
    int liveProcesses() const;

private:
    ClaudeSession& add(const ClaudeSessionInfo& info);
    bool isResumable(const ClaudeSessionInfo& session) const;
    Outcome resume(const ClaudeSessionInfo& info, const QStringList& texts);
    void resumeWaiting();
    void makeRoom();
    void changed(const QString& id);
    void ended();
    void trim();
    void reapLeftGroups(const QList<OrphanGroupReaper::LeftGroup>& groups);

    Services services_;
    SessionTable table_;
    std::map<QString, std::unique_ptr<ClaudeSession>> live_;  // sessions with a process, by id
    QMap<QString, QString> claudeSessionIds_;
    // Input for sessions whose process was still going down; they resume once it is gone.
    QMap<QString, QStringList> waitingInput_;
    QMap<QString, ProcessIdentity> groups_;  // of sessions with a live process
    std::unique_ptr<OrphanGroupReaper> reaper_;
    std::function<void()> shutdownDone_;
    std::unique_ptr<Timer> shutdownTimer_;
    bool shuttingDown_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

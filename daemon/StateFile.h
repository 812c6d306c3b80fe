#pragma once

#include "protocol/DaemonRecords.h"

#include <QList>
#include <QString>

#include <optional>

// The daemon's state file, written atomically:
// {"activeSessions":[ids of running sessions],"cleanShutdown":bool,"daemonPid":N,
//  "sessions":[the last sessions, newest first, each with "claudeSessionId"]}.
class StateFile {
public:
    struct StoredSession {
        ClaudeSessionInfo info;
        QString claudeSessionId;  // as Claude Code reported it; empty until known
    };
    struct State {
        QList<StoredSession> sessions;
        bool cleanShutdown = false;
        qint64 daemonPid = 0;
    };

    explicit StateFile(QString path);
    bool write(const State& state) const;
    // The sessions of a readable file; sessions that fail to decode are left out.
    // Unset when there is no file or it is not a JSON object.
    std::optional<State> read() const;
    QString path() const { return path_; }

private:
    QString path_;
};

#pragma once

#include "platform/ProcessInspector.h"
#include "protocol/DaemonRecords.h"

#include <QList>
#include <QString>

#include <optional>

// The daemon's state file, written atomically:
// {"activeSessions":[ids of running sessions],"cleanShutdown":bool,"daemonPid":N,
//  "sessions":[the last sessions, newest first, each with "claudeSessionId"]}.
// A session whose process is alive also has "processGroup", "processStartTime"
// and "processUid", so the next daemon can end the group if this one dies.
class StateFile {
public:
    struct StoredSession {
        ClaudeSessionInfo info;
        QString claudeSessionId;  // as Claude Code reported it; empty until known
        std::optional<ProcessIdentity> group;  // while its process is alive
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

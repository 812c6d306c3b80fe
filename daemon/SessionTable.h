#pragma once

#include "protocol/DaemonRecords.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

// The daemon's Claude Code sessions, newest first.
class SessionTable {
public:
    static constexpr int maxSessions = 3;

    QJsonArray toJson() const;
    const ClaudeSessionInfo* find(const QString& id) const;
    // Replaces the session with the same id in place, or puts it in front.
    void upsert(const ClaudeSessionInfo& session);
    // Adds an older session at the end.
    void append(const ClaudeSessionInfo& session);
    void remove(const QString& id);
    const QList<ClaudeSessionInfo>& all() const { return sessions_; }
    int activeCount() const;
    QStringList activeIds() const;

private:
    QList<ClaudeSessionInfo> sessions_;
};

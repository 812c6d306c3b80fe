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
    void upsert(const ClaudeSessionInfo& session);
    int activeCount() const;
    QStringList activeIds() const;

private:
    QList<ClaudeSessionInfo> sessions_;
};

#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The daemon's Claude Code sessions, newest first, each in its wire form
// (id, prompt, repoPath, source, status, startedAt, toolUsage, disabledTools, ...).
class SessionTable {
public:
    static constexpr int maxSessions = 3;

    QJsonArray toJson() const;
    const QJsonObject* find(const QString& id) const;
    void upsert(const QJsonObject& session);
    int activeCount() const;
    QStringList activeIds() const;

private:
    QList<QJsonObject> sessions_;
};

#include "daemon/SessionTable.h"

QJsonArray SessionTable::toJson() const
{
    QJsonArray array;
    for (const ClaudeSessionInfo& session : sessions_)
        array.append(session.toJson());
    return array;
}

const ClaudeSessionInfo* SessionTable::find(const QString& id) const
{
    for (const ClaudeSessionInfo& session : sessions_) {
        if (session.id == id)
            return &session;
    }
    return nullptr;
}

void SessionTable::upsert(const ClaudeSessionInfo& session)
{
    for (ClaudeSessionInfo& existing : sessions_) {
        if (existing.id == session.id) {
            existing = session;
            return;
        }
    }
    sessions_.prepend(session);
}

void SessionTable::append(const ClaudeSessionInfo& session) { sessions_.append(session); }

void SessionTable::remove(const QString& id)
{
    sessions_.removeIf([&id](const ClaudeSessionInfo& session) { return session.id == id; });
}

int SessionTable::activeCount() const { return static_cast<int>(activeIds().size()); }

QStringList SessionTable::activeIds() const
{
    QStringList ids;
    for (const ClaudeSessionInfo& session : sessions_) {
        if (session.isRunning())
            ids.append(session.id);
    }
    return ids;
}

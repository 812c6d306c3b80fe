#include "daemon/SessionTable.h"

QJsonArray SessionTable::toJson() const
{
    QJsonArray array;
    for (const QJsonObject& session : sessions_)
        array.append(session);
    return array;
}

const QJsonObject* SessionTable::find(const QString& id) const
{
    for (const QJsonObject& session : sessions_) {
        if (session.value(QLatin1String("id")).toString() == id)
            return &session;
    }
    return nullptr;
}

void SessionTable::upsert(const QJsonObject& session)
{
    const QString id = session.value(QLatin1String("id")).toString();
    for (QJsonObject& existing : sessions_) {
        if (existing.value(QLatin1String("id")).toString() == id) {
            existing = session;
            return;
        }
    }
    sessions_.prepend(session);
}

int SessionTable::activeCount() const { return static_cast<int>(activeIds().size()); }

QStringList SessionTable::activeIds() const
{
    QStringList ids;
    for (const QJsonObject& session : sessions_) {
        if (session.value(QLatin1String("status")).toString() == QLatin1String("running"))
            ids.append(session.value(QLatin1String("id")).toString());
    }
    return ids;
}

#include "daemon/StateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

StateFile::StateFile(QString path)
    : path_(std::move(path))
{
}

bool StateFile::write(const State& state) const
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QJsonArray active;
    QJsonArray sessions;
    for (const StoredSession& stored : state.sessions) {
        if (stored.info.isRunning())
            active.append(stored.info.id);
        QJsonObject object = stored.info.toJson();
        object.insert("claudeSessionId", stored.claudeSessionId);
        sessions.append(object);
    }
    const QJsonObject root{{"activeSessions", active},
                           {"cleanShutdown", state.cleanShutdown},
                           {"daemonPid", state.daemonPid},
                           {"sessions", sessions}};
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    return file.commit();
}

std::optional<StateFile::State> StateFile::read() const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    State state;
    state.cleanShutdown = root.value(QLatin1String("cleanShutdown")).toBool();
    state.daemonPid = root.value(QLatin1String("daemonPid")).toInteger();
    for (const QJsonValue& value : root.value(QLatin1String("sessions")).toArray()) {
        const QJsonObject object = value.toObject();
        if (const auto info = ClaudeSessionInfo::decode(object))
            state.sessions.append({*info, object.value(QLatin1String("claudeSessionId")).toString()});
    }
    return state;
}

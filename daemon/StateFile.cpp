#include "daemon/StateFile.h"

#include "common/PrivateFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// All three keys as whole non-negative numbers, or no group.
std::optional<ProcessIdentity> group(const QJsonObject& object)
{
    const QJsonValue processGroup = object.value(QLatin1String("processGroup"));
    const QJsonValue startTime = object.value(QLatin1String("processStartTime"));
    const QJsonValue uid = object.value(QLatin1String("processUid"));
    for (const QJsonValue& value : {processGroup, startTime, uid}) {
        if (!value.isDouble() || value.toInteger(-1) < 0)
            return std::nullopt;
    }
    return ProcessIdentity{processGroup.toInteger(), static_cast<quint64>(startTime.toInteger()), uid.toInteger()};
}

} // namespace

StateFile::StateFile(QString path)
    : path_(std::move(path))
{
}

bool StateFile::write(const State& state) const
{
    QJsonArray active;
    QJsonArray sessions;
    for (const StoredSession& stored : state.sessions) {
        if (stored.info.isRunning())
            active.append(stored.info.id);
        QJsonObject object = stored.info.toJson();
        object.insert("claudeSessionId", stored.claudeSessionId);
        if (stored.group) {
            object.insert("processGroup", stored.group->processGroup);
            object.insert("processStartTime", static_cast<qint64>(stored.group->startTime));
            object.insert("processUid", stored.group->uid);
        }
        sessions.append(object);
    }
    const QJsonObject root{{"activeSessions", active},
                           {"cleanShutdown", state.cleanShutdown},
                           {"daemonPid", state.daemonPid},
                           {"sessions", sessions}};
    return PrivateFile::write(path_, QJsonDocument(root).toJson(QJsonDocument::Compact));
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
            state.sessions.append({*info, object.value(QLatin1String("claudeSessionId")).toString(), group(object)});
    }
    return state;
}

#include "daemon/StateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

StateFile::StateFile(QString path)
    : path_(std::move(path))
{
}

bool StateFile::write(const QStringList& activeSessions, bool cleanShutdown, qint64 pid) const
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    const QJsonObject state{{"activeSessions", QJsonArray::fromStringList(activeSessions)},
                            {"cleanShutdown", cleanShutdown},
                            {"daemonPid", pid}};
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
    return file.commit();
}

#pragma once

#include <QString>
#include <QStringList>

// {"activeSessions":[...],"cleanShutdown":false,"daemonPid":N}, written atomically.
class StateFile {
public:
    explicit StateFile(QString path);
    bool write(const QStringList& activeSessions, bool cleanShutdown, qint64 pid) const;
    QString path() const { return path_; }

private:
    QString path_;
};

#include "daemon/ProcfsProcessInspector.h"

#include <QFile>
#include <QList>

#include <csignal>
#include <unistd.h>

namespace {

std::optional<QByteArray> readProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // /proc files report no size: read to the end.
    return file.readAll();
}

} // namespace

std::optional<ProcessIdentity> ProcfsProcessInspector::parseStat(const QByteArray& stat)
{
    // "pid (comm) state ppid pgrp ... starttime(22nd) ...": comm may hold
    // blanks and parentheses, so the fields start after the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).trimmed().split(' ');
    constexpr int first = 3;  // the state is field 3
    constexpr int pgrpField = 5;
    constexpr int startTimeField = 22;
    if (fields.size() <= startTimeField - first)
        return std::nullopt;
    bool groupOk = false;
    bool startOk = false;
    ProcessIdentity identity;
    identity.processGroup = fields[pgrpField - first].toLongLong(&groupOk);
    identity.startTime = fields[startTimeField - first].toULongLong(&startOk);
    if (!groupOk || !startOk)
        return std::nullopt;
    return identity;
}

std::optional<qint64> ProcfsProcessInspector::parseRealUid(const QByteArray& status)
{
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // "Uid:\treal\teffective\tsaved\tfilesystem"
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        const qint64 uid = ids.value(0).toLongLong(&ok);
        return ok ? std::optional<qint64>(uid) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<ProcessIdentity> ProcfsProcessInspector::identify(qint64 pid) const
{
    if (pid <= 0)
        return std::nullopt;
    const auto stat = readProcFile(pid, "stat");
    const auto status = readProcFile(pid, "status");
    if (!stat || !status)
        return std::nullopt;
    auto identity = parseStat(*stat);
    const auto uid = parseRealUid(*status);
    if (!identity || !uid)
        return std::nullopt;
    identity->uid = *uid;
    return identity;
}

qint64 ProcfsProcessInspector::currentUid() const { return static_cast<qint64>(::getuid()); }

bool ProcfsProcessInspector::signalGroup(qint64 processGroup, int signal)
{
    // kill(-1) and kill(0) would reach far more than one group.
    if (processGroup <= 1)
        return false;
    return ::kill(static_cast<pid_t>(-processGroup), signal) == 0;
}

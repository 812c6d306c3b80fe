#include "platform/linux/proc/ProcfsProcessInspector.h"

#include "platform/linux/proc/ProcStat.h"

#include <QFile>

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

std::optional<ProcessIdentity> ProcfsProcessInspector::identify(qint64 pid) const
{
    if (pid <= 0)
        return std::nullopt;
    const auto stat = readProcFile(pid, "stat");
    const auto status = readProcFile(pid, "status");
    if (!stat || !status)
        return std::nullopt;
    const auto fields = ProcStat::parse(*stat);
    const auto uid = ProcStat::parseRealUid(*status);
    if (!fields || !fields->startTime || !uid)
        return std::nullopt;
    return ProcessIdentity{fields->processGroup, *fields->startTime, *uid};
}

qint64 ProcfsProcessInspector::currentUid() const { return static_cast<qint64>(::getuid()); }

bool ProcfsProcessInspector::signalGroup(qint64 processGroup, int signal)
{
    // kill(-1) and kill(0) would reach far more than one group.
    if (processGroup <= 1)
        return false;
    return ::kill(static_cast<pid_t>(-processGroup), signal) == 0;
}

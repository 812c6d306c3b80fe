#include "platform/linux/proc/ProcProcessTable.h"

#include "platform/linux/proc/ProcStat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

std::optional<ProcStat::Fields> statOf(const QString& path)
{
    return ProcStat::parse(readSmallFile(path));
}

} // namespace

ProcProcessTable::ProcProcessTable(const QString& procRoot)
    : root_(procRoot)
{
}

QList<qint64> ProcProcessTable::children(qint64 pid)
{
    QList<qint64> result;
    // Every thread's children file together would be complete too, but it needs
    // a kernel option; the parent field of each process is always there.
    const QStringList entries = QDir(root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 candidate = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const auto stat = statOf(root_ + QLatin1Char('/') + entry + QStringLiteral("/stat"));
        if (stat && stat->parent == pid)
            result.append(candidate);
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<QString> ProcProcessTable::name(qint64 pid)
{
    const QByteArray comm = readSmallFile(QStringLiteral("%1/%2/comm").arg(root_).arg(pid));
    if (comm.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(comm).trimmed();
}

std::optional<QString> ProcProcessTable::workingDirectory(qint64 pid)
{
    const QFileInfo link(QStringLiteral("%1/%2/cwd").arg(root_).arg(pid));
    if (!link.isSymLink())
        return std::nullopt;
    const QString target = link.symLinkTarget();
    if (target.isEmpty())
        return std::nullopt;
    return target;
}

std::optional<ProcessTable::Groups> ProcProcessTable::groups(qint64 pid)
{
    const auto stat = statOf(QStringLiteral("%1/%2/stat").arg(root_).arg(pid));
    if (!stat)
        return std::nullopt;
    return Groups{stat->processGroup, stat->foregroundGroup};
}

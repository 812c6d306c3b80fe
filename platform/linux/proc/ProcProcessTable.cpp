#include "platform/linux/proc/ProcProcessTable.h"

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

// The fields of /proc/<pid>/stat after the comm field, from state on: comm is in
// parentheses and may itself contain spaces and parentheses, so read after the last ')'.
QList<QByteArray> fieldsAfterName(const QByteArray& stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 1).simplified().split(' ');
}

// Field index, counted from state (0): ppid 1, pgrp 2, session 3, tty_nr 4, tpgid 5.
std::optional<qint64> numberAt(const QList<QByteArray>& fields, qsizetype index)
{
    if (fields.size() <= index)
        return std::nullopt;
    bool ok = false;
    const qint64 value = fields.at(index).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> parentOf(const QByteArray& stat)
{
    return numberAt(fieldsAfterName(stat), 1);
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
        if (parentOf(readSmallFile(root_ + QLatin1Char('/') + entry + QStringLiteral("/stat"))) == pid)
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
    const QList<QByteArray> fields = fieldsAfterName(readSmallFile(QStringLiteral("%1/%2/stat").arg(root_).arg(pid)));
    const auto group = numberAt(fields, 2);
    const auto foreground = numberAt(fields, 5);
    if (!group || !foreground)
        return std::nullopt;
    return Groups{*group, *foreground};
}

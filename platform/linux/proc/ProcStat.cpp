#include "platform/linux/proc/ProcStat.h"

#include <QList>

namespace ProcStat {

namespace {

std::optional<qint64> numberAt(const QList<QByteArray>& fields, qsizetype index)
{
    if (fields.size() <= index)
        return std::nullopt;
    bool ok = false;
    const qint64 value = fields.at(index).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<Fields> parse(const QByteArray& stat)
{
    // "pid (comm) state ppid pgrp session tty_nr tpgid ... starttime(22nd) ...": comm
    // may hold blanks and parentheses, so the fields start after the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // Indexes counted from the state field (3rd): ppid 1, pgrp 2, tpgid 5, starttime 19.
    const auto parent = numberAt(fields, 1);
    const auto group = numberAt(fields, 2);
    const auto foreground = numberAt(fields, 5);
    if (!parent || !group || !foreground)
        return std::nullopt;
    Fields result{*parent, *group, *foreground, std::nullopt};
    if (fields.size() > 19) {
        bool ok = false;
        const quint64 start = fields.at(19).toULongLong(&ok);
        if (ok)
            result.startTime = start;
    }
    return result;
}

std::optional<qint64> parseRealUid(const QByteArray& status)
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

} // namespace ProcStat

#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The numbers Parlovox reads from /proc/<pid>/stat and /proc/<pid>/status.
namespace ProcStat {

struct Fields {
    qint64 parent = 0;
    qint64 processGroup = 0;
    qint64 foregroundGroup = 0;  // tpgid: -1 without a controlling terminal
    std::optional<quint64> startTime;  // clock ticks since boot; unset when the line is cut short

    bool operator==(const Fields&) const = default;
};

// The text of /proc/<pid>/stat; unset when it is not one.
std::optional<Fields> parse(const QByteArray& stat);
// The real uid from the text of /proc/<pid>/status.
std::optional<qint64> parseRealUid(const QByteArray& status);

} // namespace ProcStat

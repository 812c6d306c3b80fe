#pragma once

#include "daemon/ProcessInspector.h"

#include <QByteArray>

// Processes as /proc shows them.
class ProcfsProcessInspector final : public ProcessInspector {
public:
    std::optional<ProcessIdentity> identify(qint64 pid) const override;
    qint64 currentUid() const override;
    bool signalGroup(qint64 processGroup, int signal) override;

    // The group and start time from the text of /proc/<pid>/stat (uid left unset).
    static std::optional<ProcessIdentity> parseStat(const QByteArray& stat);
    // The real uid from the text of /proc/<pid>/status.
    static std::optional<qint64> parseRealUid(const QByteArray& status);
};

#pragma once

#include "platform/ProcessInspector.h"

// Processes as /proc shows them.
class ProcfsProcessInspector final : public ProcessInspector {
public:
    std::optional<ProcessIdentity> identify(qint64 pid) const override;
    qint64 currentUid() const override;
    bool signalGroup(qint64 processGroup, int signal) override;
};

#pragma once

#include <QtGlobal>

#include <optional>

// What tells a session's process group apart from a later process that got
// the same number: the group, the start time of its leader and its owner.
struct ProcessIdentity {
    qint64 processGroup = 0;
    quint64 startTime = 0;  // clock ticks since boot
    qint64 uid = -1;        // real user id

    bool operator==(const ProcessIdentity&) const = default;
};

// A read of the system's process table and signals to process groups.
class ProcessInspector {
public:
    virtual ~ProcessInspector() = default;
    // The process with this id as it is now; unset when there is none.
    virtual std::optional<ProcessIdentity> identify(qint64 pid) const = 0;
    virtual qint64 currentUid() const = 0;
    // kill(-processGroup, signal); false when no member could be signalled.
    virtual bool signalGroup(qint64 processGroup, int signal) = 0;
};

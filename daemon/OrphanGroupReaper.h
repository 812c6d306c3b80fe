#pragma once

#include "platform/ProcessInspector.h"

#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

class Clock;
class Timer;

// Ends the process groups of sessions whose daemon died without ending them.
// The stored group number may belong to another process by now, so a group
// is ended only while its leader is still the recorded one (same start time)
// and belongs to this user: SIGTERM first, SIGKILL after the grace.
class OrphanGroupReaper {
public:
    struct LeftGroup {
        QString sessionId;
        ProcessIdentity identity;
    };

    OrphanGroupReaper(ProcessInspector& processes, Clock& clock, std::chrono::milliseconds killGrace);
    ~OrphanGroupReaper();

    // Returns how many groups were asked to end; the others are left alone.
    int reap(const QList<LeftGroup>& groups);
    // SIGKILL now to the groups still in their grace: the daemon goes down.
    void killNow();
    // Groups asked to end whose grace has not passed.
    int pending() const;

private:
    struct Ending {
        ProcessIdentity identity;
        std::unique_ptr<Timer> timer;
        bool done = false;
    };

    bool stillTheRecordedLeader(const ProcessIdentity& identity) const;
    void kill(Ending& ending);

    ProcessInspector& processes_;
    Clock& clock_;
    std::chrono::milliseconds killGrace_;
    std::vector<std::unique_ptr<Ending>> endings_;
};

#include "daemon/OrphanGroupReaper.h"

#include "platform/Clock.h"
#include "platform/Log.h"

#include <csignal>

OrphanGroupReaper::OrphanGroupReaper(ProcessInspector& processes, Clock& clock, std::chrono::milliseconds killGrace)
    : processes_(processes)
    , clock_(clock)
    , killGrace_(killGrace)
{
}

OrphanGroupReaper::~OrphanGroupReaper() = default;

bool OrphanGroupReaper::stillTheRecordedLeader(const ProcessIdentity& identity) const
{
    if (identity.processGroup <= 1 || identity.uid != processes_.currentUid())
        return false;
    // A leader's group is its own pid; a match on all three is the same process.
    const auto now = processes_.identify(identity.processGroup);
    return now && *now == identity;
}

int OrphanGroupReaper::reap(const QList<LeftGroup>& groups)
{
    int ended = 0;
    for (const LeftGroup& group : groups) {
        if (!stillTheRecordedLeader(group.identity))
            continue;
        if (!processes_.signalGroup(group.identity.processGroup, SIGTERM))
            continue;
        ++ended;
        qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Ended process group %1 of session %2 left running by the previous daemon")
                      .arg(group.identity.processGroup)
                      .arg(group.sessionId.left(8));
        auto ending = std::make_unique<Ending>();
        ending->identity = group.identity;
        Ending* raw = ending.get();
        ending->timer = clock_.singleShot(killGrace_, [this, raw] { kill(*raw); });
        endings_.push_back(std::move(ending));
    }
    return ended;
}

void OrphanGroupReaper::killNow()
{
    for (const auto& ending : endings_) {
        if (!ending->done) {
            ending->timer->stop();
            kill(*ending);
        }
    }
}

int OrphanGroupReaper::pending() const
{
    int count = 0;
    for (const auto& ending : endings_)
        count += ending->done ? 0 : 1;
    return count;
}

void OrphanGroupReaper::kill(Ending& ending)
{
    ending.done = true;
    // The leader may have gone while others of its group still run; its
    // number is not given to a new process while the group lives. Another
    // process under that number means the group is gone.
    if (processes_.identify(ending.identity.processGroup) && !stillTheRecordedLeader(ending.identity))
        return;
    processes_.signalGroup(ending.identity.processGroup, SIGKILL);
}

#include "daemon/SessionSupervisor.h"

#include "daemon/ClaudeSession.h"
#include "daemon/StateFile.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "protocol/MessageNames.h"

#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include "common/UuidText.h"

SessionSupervisor::SessionSupervisor(Services services)
    : services_(std::move(services))
{
}

SessionSupervisor::~SessionSupervisor() = default;

void SessionSupervisor::restore()
{
    if (!services_.state)
        return;
    const auto state = services_.state->read();
    if (!state)
        return;
    int interrupted = 0;
    QList<OrphanGroupReaper::LeftGroup> left;
    for (StateFile::StoredSession stored : state->sessions) {
        if (table_.find(stored.info.id))
            continue;
        if (stored.group)
            left.append({stored.info.id, *stored.group});
        if (stored.info.isRunning()) {
            stored.info.status = QStringLiteral("interrupted");
            stored.info.completedAt = services_.clock->now();
            stored.info.pid.reset();
            ++interrupted;
        }
        table_.append(stored.info);
        claudeSessionIds_.insert(stored.info.id, stored.claudeSessionId);
    }
    trim();
    if (interrupted > 0)
        qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] %1 session(s) were interrupted by the last stop").arg(interrupted);
    reapLeftGroups(left);
}

void SessionSupervisor::reapLeftGroups(const QList<OrphanGroupReaper::LeftGroup>& groups)
{
    if (!services_.processes || groups.isEmpty())
        return;
    if (!reaper_)
        reaper_ = std::make_unique<OrphanGroupReaper>(*services_.processes, *services_.clock, ClaudeSession::killGrace);
    reaper_->reap(groups);
}

SessionSupervisor::Outcome SessionSupervisor::startSession(const QJsonObject& parameters)
{
    const QJsonValue prompt = parameters.value(QLatin1String("prompt"));
    const QJsonValue repoPath = parameters.value(QLatin1String("repoPath"));
    if (!prompt.isString() || prompt.toString().trimmed().isEmpty())
        return {std::nullopt, QStringLiteral("start_session needs a text parameter 'prompt'")};
    if (!repoPath.isString() || repoPath.toString().isEmpty())
        return {std::nullopt, QStringLiteral("start_session needs a text parameter 'repoPath'")};
    const QFileInfo repo(repoPath.toString());
    if (!repo.isAbsolute() || !repo.isDir())
        return {std::nullopt, QStringLiteral("Repository path is not a directory: ") + repoPath.toString()};
    if (shuttingDown_)
        return {std::nullopt, QStringLiteral("The daemon is shutting down")};
    if (table_.activeCount() >= SessionTable::maxSessions)
        return {std::nullopt, QStringLiteral("Session limit reached: %1 sessions are running").arg(SessionTable::maxSessions)};

    QStringList disabled;
    for (const QString& tool : parameters.value(QLatin1String("disabledTools")).toString().split(QLatin1Char(','))) {
        if (tool.trimmed().isEmpty())
            continue;
        if (tool.trimmed().startsWith(QLatin1Char('-')))
            return {std::nullopt, QStringLiteral("Not a tool name: ") + tool.trimmed()};
        disabled.append(tool.trimmed());
    }
    const QString source = parameters.value(QLatin1String("source")).toString();

    makeRoom();

    ClaudeSessionInfo info;
    info.id = uuidText(QUuid::createUuid());
    info.prompt = prompt.toString();
    info.repoPath = repo.absoluteFilePath();
    info.source = source.isEmpty() ? QStringLiteral("local") : source;
    info.status = QStringLiteral("starting");
    info.startedAt = services_.clock->now();
    info.disabledTools = disabled;

    ClaudeSession& session = add(info);
    const QString error = session.start(*services_.launcher, services_.claudeProgram);
    if (!error.isEmpty()) {
        live_.erase(info.id);
        table_.remove(info.id);
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Could not start a session in %1: %2").arg(info.repoPath, error);
        return {std::nullopt, QStringLiteral("Could not start Claude Code: ") + error};
    }
    return {session.info(), {}};
}

ClaudeSession& SessionSupervisor::add(const ClaudeSessionInfo& info)
{
    ClaudeSession::Context context;
    context.clock = services_.clock;
    context.broadcast = services_.broadcast;
    context.changed = [this, id = info.id] { changed(id); };
    context.ended = [this] { ended(); };
    context.idleLimit = services_.idleLimit;
    return *live_.emplace(info.id, std::make_unique<ClaudeSession>(info, context)).first->second;
}

void SessionSupervisor::makeRoom()
{
    // Sessions whose turn is over keep their process for more input; make room
    // by ending the oldest of them, so no more than the limit stay alive.
    if (liveProcesses() < SessionTable::maxSessions)
        return;
    for (auto it = table_.all().crbegin(); it != table_.all().crend(); ++it) {
        const auto found = live_.find(it->id);
        if (found != live_.end() && found->second->isIdle()) {
            found->second->retire(QStringLiteral("to free a slot"));
            return;
        }
    }
}

SessionSupervisor::Outcome SessionSupervisor::sendInput(const QString& id, const QString& text)
{
    const ClaudeSessionInfo* known = table_.find(id);
    if (!known)
        return {std::nullopt, QStringLiteral("Unknown session: ") + id};
    const auto found = live_.find(id);
    if (found == live_.end())
        return resume(*known, {text});
    if (found->second->isEnding() && isResumable(found->second->info())) {
        waitingInput_[id].append(text);
        qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Session %1 resumes once its process has ended").arg(id.left(8));
        return {found->second->info(), {}};
    }
    const QString error = found->second->sendInput(text);
    if (!error.isEmpty())
        return {std::nullopt, error};
    return {found->second->info(), {}};
}

bool SessionSupervisor::isResumable(const ClaudeSessionInfo& session) const
{
    // A session the user stopped stays stopped.
    return !shuttingDown_ && session.status != QLatin1String("stopped") && !claudeSessionIds_.value(session.id).isEmpty();
}

SessionSupervisor::Outcome SessionSupervisor::resume(const ClaudeSessionInfo& known, const QStringList& texts)
{
    if (!isResumable(known))
        return {std::nullopt, QStringLiteral("Session has ended: ") + known.id};
    const QString claudeSessionId = claudeSessionIds_.value(known.id);
    if (table_.activeCount() >= SessionTable::maxSessions)
        return {std::nullopt, QStringLiteral("Session limit reached: %1 sessions are running").arg(SessionTable::maxSessions)};
    makeRoom();
    const ClaudeSessionInfo info = known;
    ClaudeSession& session = add(info);
    QString error = session.resume(*services_.launcher, services_.claudeProgram, claudeSessionId, texts.first());
    for (qsizetype i = 1; i < texts.size() && error.isEmpty(); ++i)
        error = session.sendInput(texts[i]);
    if (!error.isEmpty()) {
        live_.erase(info.id);
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Could not resume session %1: %2").arg(info.id.left(8), error);
        return {std::nullopt, QStringLiteral("Could not resume the session: ") + error};
    }
    return {session.info(), {}};
}

SessionSupervisor::Outcome SessionSupervisor::stopSession(const QString& id)
{
    const ClaudeSessionInfo* known = table_.find(id);
    if (!known)
        return {std::nullopt, QStringLiteral("Unknown session: ") + id};
    const auto found = live_.find(id);
    if (found != live_.end()) {
        found->second->stop();
        return {found->second->info(), {}};
    }
    // No process (ended, or from before a restart): only a running record changes.
    ClaudeSessionInfo info = *known;
    if (info.isRunning()) {
        info.status = QStringLiteral("stopped");
        info.completedAt = services_.clock->now();
        table_.upsert(info);
        if (services_.broadcast)
            services_.broadcast({QLatin1String("session_update"), QString::fromUtf8(compactJson(info.toJson()))});
        persist(false);
    }
    return {info, {}};
}

void SessionSupervisor::shutdown(std::function<void()> done)
{
    shuttingDown_ = true;
    shutdownDone_ = std::move(done);
    if (reaper_)
        reaper_->killNow();
    if (live_.empty()) {
        ended();
        return;
    }
    qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Ending %1 session process(es)").arg(live_.size());
    for (auto& [id, session] : live_)
        session->terminate();
    shutdownTimer_ = services_.clock->singleShot(ClaudeSession::killGrace + reapGrace, [this] {
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] %1 session process(es) did not end in time").arg(liveProcesses());
        if (auto done = std::exchange(shutdownDone_, nullptr))
            done();
    });
}

void SessionSupervisor::persist(bool cleanShutdown)
{
    if (!services_.state)
        return;
    StateFile::State state;
    state.cleanShutdown = cleanShutdown;
    state.daemonPid = services_.daemonPid;
    for (const ClaudeSessionInfo& info : table_.all()) {
        const auto session = live_.find(info.id);
        std::optional<ProcessIdentity> group;
        if (session != live_.end() && session->second->hasProcess() && groups_.contains(info.id))
            group = groups_.value(info.id);
        state.sessions.append({info, claudeSessionIds_.value(info.id), group});
    }
    if (!services_.state->write(state))
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Could not write the state file ") + services_.state->path();
}

int SessionSupervisor::liveProcesses() const
{
    int count = 0;
    for (const auto& [id, session] : live_)
        count += session->hasProcess() ? 1 : 0;
    return count;
}

void SessionSupervisor::changed(const QString& id)
{
    const auto found = live_.find(id);
    if (found == live_.end())
        return;
    const ClaudeSession& session = *found->second;
    table_.upsert(session.info());
    if (!session.claudeSessionId().isEmpty())
        claudeSessionIds_.insert(id, session.claudeSessionId());
    // Read once the process runs; kept only when it leads its own group.
    if (services_.processes && session.hasProcess() && session.info().pid && !groups_.contains(id)) {
        const qint64 pid = *session.info().pid;
        if (const auto identity = services_.processes->identify(pid); identity && identity->processGroup == pid)
            groups_.insert(id, *identity);
    }
    trim();
    if (!shuttingDown_)
        persist(false);
}

void SessionSupervisor::ended()
{
    // Called from inside the ended session's process callback: drop it later.
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired())
            return;
        std::erase_if(live_, [this](const auto& entry) {
            if (entry.second->hasProcess())
                return false;
            groups_.remove(entry.first);
            return true;
        });
        // The ended group leaves the state file.
        if (!shuttingDown_) {
            persist(false);
            resumeWaiting();
        }
        if (shuttingDown_ && live_.empty()) {
            shutdownTimer_.reset();
            if (auto done = std::exchange(shutdownDone_, nullptr))
                done();
        }
    });
}

void SessionSupervisor::resumeWaiting()
{
    for (auto it = waitingInput_.begin(); it != waitingInput_.end();) {
        const ClaudeSessionInfo* known = table_.find(it.key());
        if (live_.count(it.key())) {
            ++it;
            continue;
        }
        const QStringList texts = it.value();
        it = waitingInput_.erase(it);
        if (!known)
            continue;
        const Outcome outcome = resume(*known, texts);
        if (!outcome.session) {
            // The sender was told the input was taken: the failure goes to everyone listening.
            LogEntryInfo entry;
            entry.timestamp = services_.clock->now();
            entry.level = QStringLiteral("ERROR");
            entry.sessionId = known->id;
            entry.message = outcome.error;
            if (services_.broadcast)
                services_.broadcast({MessageType::logEntry, QString::fromUtf8(compactJson(entry.toJson()))});
        }
    }
}

void SessionSupervisor::trim()
{
    // The oldest sessions without a process go first.
    const QList<ClaudeSessionInfo>& all = table_.all();
    qsizetype excess = all.size() - keptSessions;
    QStringList drop;
    for (auto it = all.crbegin(); it != all.crend() && excess > 0; ++it) {
        if (live_.count(it->id))
            continue;
        drop.append(it->id);
        --excess;
    }
    for (const QString& id : drop) {
        table_.remove(id);
        claudeSessionIds_.remove(id);
    }
}

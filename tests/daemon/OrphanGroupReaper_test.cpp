#include "daemon/ClaudeSession.h"
#include "daemon/OrphanGroupReaper.h"
#include "platform/linux/proc/ProcfsProcessInspector.h"
#include "daemon/StateFile.h"

#include "tests/daemon/DaemonTestHelpers.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TableTests.h"
#include "tests/support/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::chrono::milliseconds grace = ClaudeSession::killGrace;

TEST(ProcfsProcessInspector, IdentifiesThisProcess)
{
    ProcfsProcessInspector inspector;
    const auto self = inspector.identify(::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->processGroup, ::getpgrp());
    EXPECT_EQ(self->uid, ::getuid());
    EXPECT_GT(self->startTime, 0u);
    EXPECT_EQ(inspector.identify(::getpid()), self) << "the start time is stable";
    EXPECT_FALSE(inspector.signalGroup(1, 0)) << "kill(-1) reaches every process";
    EXPECT_FALSE(inspector.signalGroup(0, 0)) << "kill(0) reaches our own group";
}

// --- ending left groups of real processes -----------------------------------

// A fake claude in its own process group, stuck in a turn as a killed
// daemon would leave it: not our child's child, nobody ends it but us.
class LeftProcess {
public:
    explicit LeftProcess(const QByteArray& prompt)
    {
        int input[2];
        if (::pipe(input) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        char* argv[] = {const_cast<char*>(FAKE_CLAUDE_PATH), nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, FAKE_CLAUDE_PATH, &actions, &attributes, argv, environ) == 0)
            pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(input[0]);
        const QByteArray line = R"({"type":"user","message":{"role":"user","content":")" + prompt + "\"}}\n";
        [[maybe_unused]] const auto written = ::write(input[1], line.constData(), static_cast<size_t>(line.size()));
        ::close(input[1]);
    }
    ~LeftProcess()
    {
        if (pid_ <= 1)
            return;
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    qint64 pid() const { return pid_; }
    // The child it started in its group.
    qint64 child() const
    {
        for (qint64 member : groupMembers(pid_)) {
            if (member != pid_)
                return member;
        }
        return 0;
    }

private:
    pid_t pid_ = 0;
};

enum class Outcome { endsOnSigterm, endsAfterGrace, left };

struct ReapCase {
    std::string name;
    QByteArray prompt;
    // What the state file says about the group, given the real leader and its child.
    std::function<ProcessIdentity(const ProcessIdentity& leader, const ProcessIdentity& child, qint64 childPid)> recorded;
    Outcome outcome;
};
void PrintTo(const ReapCase& c, std::ostream* os) { *os << c.name; }

class LeftGroups : public ::testing::TestWithParam<ReapCase> {};

TEST_P(LeftGroups, AreEndedOnlyWhenStillTheRecordedProcess)
{
    const ReapCase& c = GetParam();
    LeftProcess left(c.prompt);
    ASSERT_GT(left.pid(), 1);
    ASSERT_TRUE(waitFor([&] { return groupMembers(left.pid()).size() == 2; }));
    ProcfsProcessInspector inspector;
    const auto leader = inspector.identify(left.pid());
    const auto child = inspector.identify(left.child());
    ASSERT_TRUE(leader && child);
    FakeClock clock;
    OrphanGroupReaper reaper(inspector, clock, grace);

    const int ended = reaper.reap({{"S1", c.recorded(*leader, *child, left.child())}});
    EXPECT_EQ(ended, c.outcome == Outcome::left ? 0 : 1);
    switch (c.outcome) {
    case Outcome::endsOnSigterm:
        EXPECT_TRUE(waitFor([&] { return groupMembers(left.pid()).isEmpty(); }));
        clock.advance(grace);
        break;
    case Outcome::endsAfterGrace:
        QTest::qWait(200);
        EXPECT_EQ(groupMembers(left.pid()).size(), 2) << "SIGTERM is ignored; SIGKILL waits for the grace";
        clock.advance(grace - std::chrono::milliseconds(1));
        QTest::qWait(100);
        EXPECT_EQ(groupMembers(left.pid()).size(), 2);
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_TRUE(waitFor([&] { return groupMembers(left.pid()).isEmpty(); }));
        break;
    case Outcome::left:
        clock.advance(grace * 2);
        QTest::qWait(200);
        EXPECT_EQ(groupMembers(left.pid()).size(), 2) << "a process that is not the recorded one was signalled";
        break;
    }
    EXPECT_EQ(reaper.pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftGroups, ::testing::Values(
    ReapCase{"the recorded process", "hang",
             [](const ProcessIdentity& leader, const ProcessIdentity&, qint64) { return leader; }, Outcome::endsOnSigterm},
    ReapCase{"the recorded process ignoring SIGTERM", "stubborn",
             [](const ProcessIdentity& leader, const ProcessIdentity&, qint64) { return leader; }, Outcome::endsAfterGrace},
    ReapCase{"the number reused by a later process", "stubborn",
             [](ProcessIdentity leader, const ProcessIdentity&, qint64) {
                 leader.startTime -= 1;
                 return leader;
             },
             Outcome::left},
    ReapCase{"recorded by another user", "hang",
             [](ProcessIdentity leader, const ProcessIdentity&, qint64) {
                 leader.uid += 1;
                 return leader;
             },
             Outcome::left},
    ReapCase{"the number is a process that leads no group", "hang",
             [](const ProcessIdentity&, ProcessIdentity child, qint64 childPid) {
                 child.processGroup = childPid;
                 return child;
             },
             Outcome::left}),
    CaseName());

// --- the decisions, against a process table the test controls ---------------

class ScriptedProcesses final : public ProcessInspector {
public:
    std::optional<ProcessIdentity> identify(qint64 pid) const override
    {
        const auto found = table.find(pid);
        return found == table.end() ? std::nullopt : std::optional<ProcessIdentity>(found->second);
    }
    qint64 currentUid() const override { return 1000; }
    bool signalGroup(qint64 processGroup, int signal) override
    {
        sent.append({processGroup, signal});
        return true;
    }

    std::map<qint64, ProcessIdentity> table;
    QList<QPair<qint64, int>> sent;
};

TEST(OrphanGroupReaper, NeverSignalsTheNumbersThatMeanEveryProcess)
{
    for (qint64 group : {0, 1}) {
        ScriptedProcesses processes;
        processes.table[group] = {group, 5, 1000};
        FakeClock clock;
        OrphanGroupReaper reaper(processes, clock, grace);
        EXPECT_EQ(reaper.reap({{"S", {group, 5, 1000}}}), 0);
        clock.advance(grace);
        EXPECT_TRUE(processes.sent.isEmpty()) << group;
    }
}

struct KillCase {
    std::string name;
    // The process under the group's number once the grace is over; unset: none.
    std::optional<ProcessIdentity> atGraceEnd;
    bool killed;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class GraceEnd : public ::testing::TestWithParam<KillCase> {};

TEST_P(GraceEnd, SigkillOnlyReachesTheSameGroup)
{
    ScriptedProcesses processes;
    const ProcessIdentity recorded{500, 77, 1000};
    processes.table[500] = recorded;
    FakeClock clock;
    OrphanGroupReaper reaper(processes, clock, grace);
    ASSERT_EQ(reaper.reap({{"S", recorded}}), 1);
    EXPECT_EQ(processes.sent, (QList<QPair<qint64, int>>{{500, SIGTERM}}));

    processes.table.erase(500);
    if (GetParam().atGraceEnd)
        processes.table[500] = *GetParam().atGraceEnd;
    clock.advance(grace);
    QList<QPair<qint64, int>> expected{{500, SIGTERM}};
    if (GetParam().killed)
        expected.append({500, SIGKILL});
    EXPECT_EQ(processes.sent, expected);
    EXPECT_EQ(reaper.pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, GraceEnd, ::testing::Values(
    KillCase{"leader still there", ProcessIdentity{500, 77, 1000}, true},
    // Its children may still run in the group; the number stays theirs while they do.
    KillCase{"leader gone", std::nullopt, true},
    KillCase{"a later process under the number", ProcessIdentity{500, 9000, 1000}, false}),
    CaseName());

TEST(OrphanGroupReaper, ShutdownDoesNotWaitForTheGrace)
{
    ScriptedProcesses processes;
    processes.table[500] = {500, 77, 1000};
    FakeClock clock;
    OrphanGroupReaper reaper(processes, clock, grace);
    reaper.reap({{"S", {500, 77, 1000}}});
    reaper.killNow();
    EXPECT_EQ(processes.sent, (QList<QPair<qint64, int>>{{500, SIGTERM}, {500, SIGKILL}}));
    EXPECT_EQ(reaper.pending(), 0);
    clock.advance(grace);
    EXPECT_EQ(processes.sent.size(), 2) << "SIGKILL is sent once";
}

// --- the state file ---------------------------------------------------------

struct StoredGroupCase {
    std::string name;
    QJsonObject keys;  // added to a session object
    std::optional<ProcessIdentity> expected;
};
void PrintTo(const StoredGroupCase& c, std::ostream* os) { *os << c.name; }

class StoredGroup : public ::testing::TestWithParam<StoredGroupCase> {};

TEST_P(StoredGroup, IsReadOnlyWhenComplete)
{
    QTemporaryDir dir;
    QJsonObject session{{"id", "S1"}, {"prompt", "p"}, {"repoPath", "/tmp"}, {"source", "local"}, {"status", "running"},
                        {"startedAt", "2026-01-01T12:00:00Z"}, {"toolUsage", QJsonObject{}}, {"pid", 4321},
                        {"disabledTools", QJsonArray{}}, {"claudeSessionId", "c"}};
    for (auto it = GetParam().keys.begin(); it != GetParam().keys.end(); ++it)
        session.insert(it.key(), it.value());
    QFile file(dir.path() + "/state.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"activeSessions", QJsonArray{"S1"}}, {"cleanShutdown", false},
                                         {"daemonPid", 1}, {"sessions", QJsonArray{session}}})
                   .toJson());
    file.close();

    const auto state = StateFile(file.fileName()).read();
    ASSERT_TRUE(state);
    ASSERT_EQ(state->sessions.size(), 1) << "the session itself is read either way";
    EXPECT_EQ(state->sessions[0].group, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredGroup, ::testing::Values(
    StoredGroupCase{"written by an older daemon", {}, std::nullopt},
    StoredGroupCase{"complete", {{"processGroup", 4321}, {"processStartTime", 9876543210.0}, {"processUid", 1000}},
                    ProcessIdentity{4321, 9876543210ull, 1000}},
    StoredGroupCase{"no start time", {{"processGroup", 4321}, {"processUid", 1000}}, std::nullopt},
    StoredGroupCase{"start time as text", {{"processGroup", 4321}, {"processStartTime", "9"}, {"processUid", 1000}},
                    std::nullopt},
    StoredGroupCase{"negative group", {{"processGroup", -1}, {"processStartTime", 9}, {"processUid", 1000}}, std::nullopt},
    StoredGroupCase{"fractional uid", {{"processGroup", 4321}, {"processStartTime", 9}, {"processUid", 0.5}}, std::nullopt}),
    CaseName());

TEST(StateFileGroups, SurviveAWriteAndARead)
{
    QTemporaryDir dir;
    StateFile file(dir.path() + "/state.json");
    ClaudeSessionInfo info;
    info.id = "S1";
    info.prompt = "p";
    info.repoPath = "/tmp";
    info.source = "local";
    info.status = "running";
    info.startedAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    info.pid = 4321;
    StateFile::State state;
    state.sessions = {{info, "c", ProcessIdentity{4321, 123456789012ull, 1000}}, {info, "c", std::nullopt}};
    state.sessions[1].info.id = "S2";
    ASSERT_TRUE(file.write(state));
    const auto read = file.read();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->sessions.size(), 2);
    EXPECT_EQ(read->sessions[0].group, (ProcessIdentity{4321, 123456789012ull, 1000}));
    EXPECT_FALSE(read->sessions[1].group);
}

} // namespace

#include "daemon/ClaudeSession.h"
#include "platform/linux/proc/ProcfsProcessInspector.h"
#include "platform/linux/proc/QtSessionProcessLauncher.h"
#include "daemon/SessionSupervisor.h"
#include "daemon/StateFile.h"
#include "protocol/VoiceModePrompt.h"

#include "tests/daemon/DaemonTestHelpers.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TableTests.h"
#include "tests/support/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct Message {
    QString type;
    QJsonDocument payload;
};

class Sessions : public ::testing::Test {
protected:
    Sessions()
    {
        repo = dir.path() + "/repo";
        QDir().mkpath(repo);
        QFile notes(repo + "/notes.txt");
        notes.open(QIODevice::WriteOnly);
        notes.write("Notizen\n");
        recordPath = dir.path() + "/claude-record.jsonl";
        qputenv("FAKE_CLAUDE_LOG", recordPath.toLocal8Bit());
        supervisor = make();
    }
    ~Sessions() override
    {
        // Whatever a test left running is killed with its group.
        supervisor.reset();
        qunsetenv("FAKE_CLAUDE_LOG");
    }

    std::unique_ptr<SessionSupervisor> make(const QString& program = FAKE_CLAUDE_PATH)
    {
        SessionSupervisor::Services services;
        services.launcher = &launcher;
        services.clock = &clock;
        services.state = &state;
        services.processes = &processes;
        services.claudeProgram = program;
        services.daemonPid = 4242;
        services.broadcast = [this](const SocketMessage& message) {
            messages.append({message.type, QJsonDocument::fromJson(message.payload.toUtf8())});
        };
        return std::make_unique<SessionSupervisor>(services);
    }

    ClaudeSessionInfo start(const QString& prompt, QJsonObject extra = {})
    {
        extra.insert("prompt", prompt);
        if (!extra.contains("repoPath"))
            extra.insert("repoPath", repo);
        const auto outcome = supervisor->startSession(extra);
        EXPECT_TRUE(outcome.session) << outcome.error.toStdString();
        return outcome.session.value_or(ClaudeSessionInfo{});
    }

    QList<QJsonObject> of(const QString& type, const QString& sessionId = {}) const
    {
        QList<QJsonObject> found;
        for (const Message& message : messages) {
            const QJsonObject object = message.payload.object();
            if (message.type != type)
                continue;
            if (!sessionId.isEmpty() && object.value("id").toString() != sessionId
                && object.value("sessionId").toString() != sessionId && object.value("session_id").toString() != sessionId)
                continue;
            found.append(object);
        }
        return found;
    }
    // The state types a session went through, in order.
    QStringList conversation(const QString& id) const
    {
        QStringList kinds;
        for (const QJsonObject& state : of("conversation_state", id))
            kinds.append(state.value("state").toObject().value("type").toString());
        return kinds;
    }
    bool statusIs(const QString& id, const QString& status) const
    {
        const ClaudeSessionInfo* info = supervisor->table().find(id);
        return info && info->status == status;
    }

    QTemporaryDir dir;
    QString repo, recordPath;
    FakeClock clock;
    QtSessionProcessLauncher launcher;
    ProcfsProcessInspector processes;
    StateFile state{dir.path() + "/state/daemon-state.json"};
    QList<Message> messages;
    std::unique_ptr<SessionSupervisor> supervisor;
};

TEST_F(Sessions, AQuestionIsAnsweredAndTheSessionCompletes)
{
    const ClaudeSessionInfo session = start("read:notes.txt", {{"disabledTools", "Bash, Edit"}, {"source", "ctl"}});
    EXPECT_EQ(session.status, "running");
    ASSERT_TRUE(session.pid);
    EXPECT_EQ(session.source, "ctl");
    EXPECT_EQ(session.disabledTools, (QStringList{"Bash", "Edit"}));
    ASSERT_TRUE(waitFor([&] { return conversation(session.id).contains("waiting_for_input"); }));

    // The tool use, with its input as text and the time to the second.
    const QList<QJsonObject> tools = of("tool_use");
    ASSERT_EQ(tools.size(), 1);
    EXPECT_EQ(tools[0].value("toolName"), "Read");
    EXPECT_EQ(tools[0].value("input").toObject(), (QJsonObject{{"file_path", repo + "/notes.txt"}, {"limit", "20"}}));
    EXPECT_EQ(tools[0].value("timestamp"), "2026-01-01T12:00:00Z");
    EXPECT_EQ(of("session_update", session.id).first().value("status"), "running");
    EXPECT_EQ(of("session_update", session.id).last().value("toolUsage").toObject(), (QJsonObject{{"Read", 1}}));

    const QJsonObject waiting = of("conversation_state", session.id).last().value("state").toObject();
    EXPECT_EQ(waiting.value("question"), "Die Datei ist gelesen. Soll ich weitermachen?");
    EXPECT_EQ(waiting.value("options").toArray(), (QJsonArray{"Ja", "Nein"}));
    const QList<QJsonObject> logs = of("log_entry", session.id);
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_EQ(logs.last().value("level"), "INFO");
    EXPECT_TRUE(logs.last().value("message").toString().startsWith("[FRAGE] Die Datei ist gelesen."));

    // The turn's result does not end a session that waits for an answer.
    ASSERT_TRUE(waitFor([&] { return supervisor->table().find(session.id) && fakeClaudeRecord(recordPath).size() >= 2; }));
    QTest::qWait(100);
    EXPECT_TRUE(statusIs(session.id, "running"));

    clock.advance(std::chrono::seconds(65));
    const auto answered = supervisor->sendInput(session.id, "Ja");
    ASSERT_TRUE(answered.session) << answered.error.toStdString();
    ASSERT_TRUE(waitFor([&] { return statusIs(session.id, "completed"); }));
    EXPECT_EQ(conversation(session.id), (QStringList{"processing", "waiting_for_input", "processing", "completed"}));
    EXPECT_EQ(of("conversation_state", session.id).last().value("state").toObject().value("summary"), "Alles erledigt.");
    const QJsonObject done = of("session_update", session.id).last();
    EXPECT_EQ(done.value("completedAt"), "2026-01-01T12:01:05Z");

    // What the process was given: the arguments, the folder, its own group, both messages.
    const QList<QJsonObject> record = fakeClaudeRecord(recordPath);
    ASSERT_GE(record.size(), 3);
    EXPECT_EQ(record[0].value("argv").toArray(),
              (QJsonArray{"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
                          "--append-system-prompt", voiceModePrompt(), "--disallowedTools=Bash,Edit"}));
    EXPECT_EQ(record[0].value("cwd"), repo);
    EXPECT_EQ(record[0].value("pgid"), record[0].value("pid"));
    EXPECT_EQ(record[0].value("pid").toInteger(), *session.pid);
    EXPECT_EQ(record[1].value("input"), R"({"message":{"content":"read:notes.txt","role":"user"},"type":"user"})");
    EXPECT_EQ(QJsonDocument::fromJson(record[2].value("input").toString().toUtf8())["message"]["content"], "Ja");
}

// Claude Code ends a turn with its own result even when the answer came in
// while it ran; that result must not be taken for the end of the answer's turn.
TEST_F(Sessions, AnAnswerBeforeTheTurnEndsWaitsForItsOwnResult)
{
    const ClaudeSessionInfo session = start("lateread:notes.txt");
    ASSERT_TRUE(waitFor([&] { return conversation(session.id).contains("waiting_for_input"); }));
    ASSERT_TRUE(supervisor->sendInput(session.id, "Ja").session);
    ASSERT_TRUE(waitFor([&] { return statusIs(session.id, "completed"); }));
    EXPECT_EQ(conversation(session.id), (QStringList{"processing", "waiting_for_input", "processing", "completed"}));
    EXPECT_EQ(of("conversation_state", session.id).last().value("state").toObject().value("summary"), "Alles erledigt.");
    QStringList statuses;
    for (const QJsonObject& update : of("session_update", session.id)) {
        if (statuses.isEmpty() || statuses.last() != update.value("status").toString())
            statuses << update.value("status").toString();
    }
    EXPECT_EQ(statuses, (QStringList{"running", "completed"}));
}

// Several markers in one turn: the last one says whether the session still
// waits for an answer or has ended and gives up its slot.
struct TurnCase {
    std::string name;
    QString prompt;  // "say:A|B": the stand-in writes the text blocks A and B in one turn
    QStringList conversation;
    QString status;
};

class MarkersInOneTurn : public Sessions, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(MarkersInOneTurn, DecideWhetherTheSessionWaits)
{
    const TurnCase& c = GetParam();
    const ClaudeSessionInfo session = start(c.prompt);
    ASSERT_TRUE(waitFor([&] { return conversation(session.id) == c.conversation; })) << conversation(session.id).join(',').toStdString();
    ASSERT_TRUE(waitFor([&] { return statusIs(session.id, c.status); })) << supervisor->table().find(session.id)->status.toStdString();
    // The turn's result line has been read by now; it must not change the outcome.
    QTest::qWait(100);
    EXPECT_TRUE(statusIs(session.id, c.status));
    EXPECT_EQ(conversation(session.id), c.conversation);
    EXPECT_EQ(supervisor->table().activeCount(), c.status == "running" ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkersInOneTurn, ::testing::Values(
    TurnCase{"question alone", "say:[FRAGE] Welche Datei? Optionen: a, b",
             {"processing", "waiting_for_input"}, "running"},
    TurnCase{"done alone", "say:[FERTIG] Erledigt.", {"processing", "completed"}, "completed"},
    TurnCase{"question then done", "say:[FRAGE] Welche Datei? Optionen: a, b|[FERTIG] Beide gelesen.",
             {"processing", "waiting_for_input", "completed"}, "completed"},
    TurnCase{"question then error", "say:[FRAGE] Welche Datei? Optionen: a, b|[FEHLER] Keine Datei gefunden",
             {"processing", "waiting_for_input", "error"}, "completed"},
    TurnCase{"done then question", "say:[FERTIG] Erledigt.|[FRAGE] Noch etwas? Optionen: Ja, Nein",
             {"processing", "completed", "waiting_for_input"}, "running"}),
    CaseName());

struct RefusedCase {
    std::string name;
    QJsonObject parameters;  // "REPO" in repoPath stands for the test folder
    QString program;
    QString error;           // the start of the error text
};

class StartRefused : public Sessions, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(StartRefused, LeavesNothingRunning)
{
    const RefusedCase& c = GetParam();
    if (!c.program.isEmpty())
        supervisor = make(c.program);
    QJsonObject parameters = c.parameters;
    parameters.insert("repoPath", parameters.value("repoPath").toString().replace("REPO", repo));
    const auto outcome = supervisor->startSession(parameters);
    EXPECT_FALSE(outcome.session);
    EXPECT_TRUE(outcome.error.startsWith(c.error)) << outcome.error.toStdString();
    EXPECT_EQ(supervisor->liveProcesses(), 0);
    EXPECT_TRUE(supervisor->table().all().isEmpty());
    EXPECT_TRUE(of("session_update").isEmpty());
    EXPECT_FALSE(QFile::exists(recordPath));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartRefused, ::testing::Values(
    RefusedCase{"claude missing", {{"prompt", "p"}, {"repoPath", "REPO"}}, "/nonexistent/claude",
                "Could not start Claude Code: '/nonexistent/claude' was not found"},
    RefusedCase{"claude not in PATH", {{"prompt", "p"}, {"repoPath", "REPO"}}, "parlovox-no-such-claude",
                "Could not start Claude Code: 'parlovox-no-such-claude' was not found"},
    RefusedCase{"repo missing", {{"prompt", "p"}, {"repoPath", "REPO/gone"}}, {}, "Repository path is not a directory: "},
    RefusedCase{"repo is a file", {{"prompt", "p"}, {"repoPath", "REPO/notes.txt"}}, {}, "Repository path is not a directory: "},
    RefusedCase{"repo relative", {{"prompt", "p"}, {"repoPath", "repo"}}, {}, "Repository path is not a directory: "},
    RefusedCase{"no prompt", {{"repoPath", "REPO"}}, {}, "start_session needs a text parameter 'prompt'"},
    RefusedCase{"tool looks like an option", {{"prompt", "p"}, {"repoPath", "REPO"}, {"disabledTools", "Read,--debug"}}, {},
                "Not a tool name: --debug"}),
    CaseName());

TEST_F(Sessions, AFourthRunningSessionIsRefused)
{
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids.append(start("hang").id);
    EXPECT_EQ(supervisor->table().activeCount(), 3);
    const auto fourth = supervisor->startSession({{"prompt", "hang"}, {"repoPath", repo}});
    EXPECT_FALSE(fourth.session);
    EXPECT_EQ(fourth.error, "Session limit reached: 3 sessions are running");
    EXPECT_EQ(supervisor->liveProcesses(), 3);

    supervisor->stopSession(ids[1]);
    EXPECT_TRUE(supervisor->startSession({{"prompt", "hang"}, {"repoPath", repo}}).session);
}

TEST_F(Sessions, StopEndsTheWholeGroupEvenWhenSigtermIsIgnored)
{
    const ClaudeSessionInfo session = start("stubborn");
    const qint64 pid = *session.pid;
    // The session and the child it started.
    ASSERT_TRUE(waitFor([&] { return groupMembers(pid).size() == 2; }));

    clock.advance(std::chrono::seconds(10));
    const auto stopped = supervisor->stopSession(session.id);
    ASSERT_TRUE(stopped.session);
    EXPECT_EQ(stopped.session->status, "stopped");
    EXPECT_EQ(stopped.session->completedAt, clock.now());
    EXPECT_EQ(of("session_update", session.id).last().value("status"), "stopped");

    QTest::qWait(200);
    EXPECT_EQ(groupMembers(pid).size(), 2) << "SIGTERM is ignored, SIGKILL waits for the grace";
    clock.advance(ClaudeSession::killGrace);
    EXPECT_TRUE(waitFor([&] { return groupMembers(pid).isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return supervisor->liveProcesses() == 0; }));
    EXPECT_TRUE(statusIs(session.id, "stopped"));
}

TEST_F(Sessions, StopOfAnOrdinarySessionNeedsNoGrace)
{
    const ClaudeSessionInfo session = start("hang");
    ASSERT_TRUE(waitFor([&] { return groupMembers(*session.pid).size() == 2; }));
    // Claude Code could resume it, but a session the user stopped stays stopped.
    ASSERT_TRUE(waitFor([&] { return !state.read()->sessions.value(0).claudeSessionId.isEmpty(); }));
    supervisor->stopSession(session.id);
    EXPECT_EQ(supervisor->sendInput(session.id, "noch da?").error, "Session has ended: " + session.id)
        << "while its process ends";
    EXPECT_TRUE(waitFor([&] { return groupMembers(*session.pid).isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return supervisor->liveProcesses() == 0; }));
    EXPECT_EQ(supervisor->sendInput(session.id, "noch da?").error, "Session has ended: " + session.id)
        << "once it has ended";
}

struct DeathCase {
    std::string name;
    QString prompt;
    bool killFromOutside;
    QString status;
    QString errorText;  // in the ERROR log entry
};

class ProcessDeath : public Sessions, public ::testing::WithParamInterface<DeathCase> {};

TEST_P(ProcessDeath, EndsTheSession)
{
    const DeathCase& c = GetParam();
    const ClaudeSessionInfo session = start(c.prompt);
    if (c.killFromOutside) {
        ASSERT_TRUE(waitFor([&] { return groupMembers(*session.pid).size() == 2; }));
        ::kill(static_cast<pid_t>(*session.pid), SIGKILL);
    }
    ASSERT_TRUE(waitFor([&] { return statusIs(session.id, c.status); }, 8000))
        << supervisor->table().find(session.id)->status.toStdString();
    EXPECT_TRUE(supervisor->table().find(session.id)->completedAt);
    QStringList errors;
    for (const QJsonObject& entry : of("log_entry", session.id)) {
        if (entry.value("level") == "ERROR")
            errors.append(entry.value("message").toString());
    }
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().contains(c.errorText)) << errors.last().toStdString();
    EXPECT_EQ(conversation(session.id).last(), "error");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessDeath, ::testing::Values(
    DeathCase{"exit code without a result", "crash", false, "error", "Claude Code ended with exit code 3: stand-in: simulated crash"},
    DeathCase{"killed from outside", "hang", true, "error", "Claude Code ended unexpectedly"},
    DeathCase{"error result", "fail", false, "error", "error_during_execution"}),
    CaseName());

TEST_F(Sessions, AFailedToolIsLoggedAsError)
{
    const ClaudeSessionInfo session = start("toolfail");
    ASSERT_TRUE(waitFor([&] { return statusIs(session.id, "completed"); }));
    QStringList levels;
    for (const QJsonObject& entry : of("log_entry", session.id))
        levels.append(entry.value("level").toString() + ":" + entry.value("message").toString());
    EXPECT_EQ(levels, (QStringList{"ERROR:File does not exist.", "INFO:Die Datei fehlt."}));
}

TEST_F(Sessions, IdleSessionsGiveUpTheirProcessForANewOne)
{
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        ids.append(start("hallo").id);
        clock.advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(waitFor([&] { return statusIs(ids[0], "completed") && statusIs(ids[1], "completed") && statusIs(ids[2], "completed"); }));
    EXPECT_EQ(supervisor->liveProcesses(), 3);
    // Completed, but still alive: more input is welcome.
    EXPECT_TRUE(supervisor->sendInput(ids[2], "weiter").session);
    ASSERT_TRUE(waitFor([&] { return statusIs(ids[2], "completed"); }));

    const ClaudeSessionInfo fourth = start("hallo");
    // The oldest idle one made room; it keeps its record.
    ASSERT_TRUE(waitFor([&] { return supervisor->liveProcesses() == 3; }));
    EXPECT_TRUE(statusIs(ids[0], "completed"));
    EXPECT_EQ(supervisor->table().all().first().id, fourth.id);
    ASSERT_TRUE(waitFor([&] { return statusIs(fourth.id, "completed"); }));

    // Its next input brings it back, and the next oldest idle one makes room.
    ASSERT_TRUE(supervisor->sendInput(ids[0], "noch da?").session);
    ASSERT_TRUE(waitFor([&] { return statusIs(ids[0], "completed") && supervisor->liveProcesses() == 3; }));
    EXPECT_EQ(of("log_entry", ids[0]).last().value("message").toString(), "Verstanden: noch da?");
}

// The arguments of every stand-in process started so far, in order.
QList<QStringList> launches(const QString& recordPath)
{
    QList<QStringList> found;
    QFile record(recordPath);
    if (!record.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : record.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.contains("argv")) {
            QStringList arguments;
            for (const QJsonValue& value : entry.value("argv").toArray())
                arguments << value.toString();
            found << arguments;
        }
    }
    return found;
}

TEST_F(Sessions, AnIdleProcessEndsAfterTenMinutesAndTheNextInputResumesTheConversation)
{
    const ClaudeSessionInfo session = start("hallo");
    ASSERT_TRUE(waitFor([&] { return statusIs(session.id, "completed"); }));
    ASSERT_TRUE(waitFor([&] { return !state.read()->sessions.value(0).claudeSessionId.isEmpty(); }));
    const QString conversationId = state.read()->sessions[0].claudeSessionId;

    // Input within the limit starts the wait again.
    clock.advance(std::chrono::minutes(9));
    ASSERT_TRUE(supervisor->sendInput(session.id, "weiter").session);
    ASSERT_TRUE(waitFor([&] { return of("log_entry", session.id).size() == 2; }));
    clock.advance(std::chrono::minutes(9));
    QCoreApplication::processEvents();
    EXPECT_EQ(supervisor->liveProcesses(), 1);

    clock.advance(std::chrono::minutes(1));
    ASSERT_TRUE(waitFor([&] { return supervisor->liveProcesses() == 0; }));
    EXPECT_TRUE(statusIs(session.id, "completed"));
    ASSERT_TRUE(waitFor([&] { return !state.read()->sessions.value(0).group; })) << "no group left to end";

    const auto resumed = supervisor->sendInput(session.id, "noch da?");
    ASSERT_TRUE(resumed.session) << resumed.error.toStdString();
    EXPECT_EQ(resumed.session->status, "running");
    EXPECT_FALSE(resumed.session->completedAt);
    ASSERT_TRUE(waitFor([&] { return statusIs(session.id, "completed"); }));
    EXPECT_EQ(of("log_entry", session.id).last().value("message").toString(), "Verstanden: noch da?");
    const QList<QStringList> started = launches(recordPath);
    ASSERT_EQ(started.size(), 2);
    EXPECT_FALSE(started[0].join(' ').contains("--resume"));
    EXPECT_TRUE(started[1].contains("--resume=" + conversationId)) << started[1].join(' ').toStdString();
    EXPECT_EQ(state.read()->sessions[0].claudeSessionId, conversationId);

    // Input that arrives while the idle process is still going down is kept for the resumed one.
    clock.advance(std::chrono::minutes(10));
    ASSERT_TRUE(supervisor->sendInput(session.id, "gleich wieder").session);
    ASSERT_TRUE(waitFor([&] { return of("log_entry", session.id).last().value("message").toString() == "Verstanden: gleich wieder"; }));
    EXPECT_EQ(launches(recordPath).size(), 3);
    EXPECT_EQ(supervisor->liveProcesses(), 1);
}

TEST_F(Sessions, ASessionWaitingForAnAnswerKeepsItsProcess)
{
    const ClaudeSessionInfo session = start("read:notes.txt");
    ASSERT_TRUE(waitFor([&] { return conversation(session.id).endsWith("waiting_for_input"); }));
    ASSERT_TRUE(waitFor([&] { return launches(recordPath).size() == 1; }));
    clock.advance(std::chrono::hours(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(supervisor->liveProcesses(), 1);
    ASSERT_TRUE(supervisor->sendInput(session.id, "Ja").session);
    ASSERT_TRUE(waitFor([&] { return statusIs(session.id, "completed"); }));
    EXPECT_EQ(launches(recordPath).size(), 1);
}

struct ResumeCase {
    const char* name;
    bool knowsConversation;
    bool folderGone;
    const char* error;  // how the answer starts
};

class ResumeRefused : public Sessions, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeRefused, SaysWhyAndStartsNothing)
{
    ClaudeSessionInfo info;
    info.id = "S1";
    info.prompt = "p";
    info.repoPath = GetParam().folderGone ? dir.path() + "/gone" : repo;
    info.source = "local";
    info.status = "completed";
    info.startedAt = clock.now();
    StateFile::State stored;
    stored.sessions.append({info, GetParam().knowsConversation ? "claude-1" : "", std::nullopt});
    ASSERT_TRUE(state.write(stored));
    supervisor->restore();

    const auto outcome = supervisor->sendInput("S1", "weiter");
    EXPECT_FALSE(outcome.session);
    EXPECT_TRUE(outcome.error.startsWith(GetParam().error)) << outcome.error.toStdString();
    EXPECT_EQ(supervisor->liveProcesses(), 0);
    EXPECT_TRUE(statusIs("S1", "completed"));
    EXPECT_TRUE(launches(recordPath).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ResumeRefused, ::testing::Values(
    ResumeCase{"NoConversationId", false, false, "Session has ended: S1"},
    ResumeCase{"FolderGone", true, true, "Could not resume the session: "}),
    CaseName());

TEST_F(Sessions, StateFileKeepsTheLastFiftyAndRunningOnesComeBackInterrupted)
{
    StateFile::State stored;
    for (int i = 0; i < 52; ++i) {
        ClaudeSessionInfo info;
        info.id = QStringLiteral("S%1").arg(i);
        info.prompt = "p";
        info.repoPath = repo;
        info.source = "local";
        info.status = i == 1 ? "running" : "completed";
        info.startedAt = clock.now().addSecs(-i);
        info.pid = 999999;
        stored.sessions.append({info, i == 1 ? "claude-1" : "", std::nullopt});
    }
    ASSERT_TRUE(state.write(stored));
    supervisor->restore();
    ASSERT_EQ(supervisor->table().all().size(), 50);
    EXPECT_EQ(supervisor->table().all().first().id, "S0");
    EXPECT_EQ(supervisor->table().all().last().id, "S49");
    const ClaudeSessionInfo* interrupted = supervisor->table().find("S1");
    EXPECT_EQ(interrupted->status, "interrupted");
    EXPECT_EQ(interrupted->completedAt, clock.now());
    EXPECT_FALSE(interrupted->pid);
    EXPECT_EQ(supervisor->table().activeCount(), 0);

    // A new session goes in front and the oldest falls out; Claude's id is kept.
    const ClaudeSessionInfo session = start("hallo");
    ASSERT_TRUE(waitFor([&] { return statusIs(session.id, "completed"); }));
    const auto written = state.read();
    ASSERT_TRUE(written);
    ASSERT_EQ(written->sessions.size(), 50);
    EXPECT_EQ(written->sessions.first().info.id, session.id);
    EXPECT_FALSE(written->sessions.first().claudeSessionId.isEmpty());
    EXPECT_EQ(written->sessions[2].claudeSessionId, "claude-1");
    EXPECT_EQ(written->sessions.last().info.id, "S48");
    EXPECT_EQ(written->daemonPid, 4242);
}

TEST_F(Sessions, TheStateFileNamesTheGroupOfALiveProcessOnly)
{
    const ClaudeSessionInfo session = start("hang");
    ASSERT_TRUE(waitFor([&] { return groupMembers(*session.pid).size() == 2; }));
    const auto running = state.read();
    ASSERT_TRUE(running);
    ASSERT_EQ(running->sessions.size(), 1);
    const auto group = running->sessions[0].group;
    ASSERT_TRUE(group) << "a daemon killed now would leave this group with no record of it";
    EXPECT_EQ(group, processes.identify(*session.pid));
    EXPECT_EQ(group->processGroup, *session.pid);

    supervisor->stopSession(session.id);
    ASSERT_TRUE(waitFor([&] { return supervisor->liveProcesses() == 0; }));
    ASSERT_TRUE(waitFor([&] {
        const auto stopped = state.read();
        return stopped && !stopped->sessions.isEmpty() && !stopped->sessions[0].group;
    })) << "a later process under the same number is none of ours";
}

TEST_F(Sessions, ShutdownEndsEveryProcessWithinTheBound)
{
    const ClaudeSessionInfo calm = start("hang");
    const ClaudeSessionInfo stubborn = start("stubborn");
    ASSERT_TRUE(waitFor([&] { return groupMembers(*stubborn.pid).size() == 2 && groupMembers(*calm.pid).size() == 2; }));
    bool done = false;
    supervisor->shutdown([&] { done = true; });
    EXPECT_TRUE(waitFor([&] { return groupMembers(*calm.pid).isEmpty(); }));
    QTest::qWait(100);
    EXPECT_FALSE(done) << "the stubborn one still runs";
    clock.advance(ClaudeSession::killGrace);
    EXPECT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(groupMembers(*stubborn.pid).isEmpty());
    // Their records say what they were when the daemon stopped.
    EXPECT_TRUE(statusIs(calm.id, "running"));
    EXPECT_FALSE(supervisor->startSession({{"prompt", "p"}, {"repoPath", repo}}).session);
}

} // namespace

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QLocalServer>
#include <QScopeGuard>
#include <QtEndian>
#include <QTest>
#include "ctl/ClaudeStartCommand.h"
#include "protocol/DaemonPaths.h"
#include "platform/linux/socket/SocketPeerCredentials.h"
#include "tests/daemon/DaemonTestHelpers.h"
#include "tests/support/OtherUserProcess.h"
#include "tests/support/TableTests.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One client of the daemon that reads whole messages.
class Client {
public:
    explicit Client(const QString& path) { socket_.connectToServer(path); }
    bool connected() { return socket_.state() == QLocalSocket::ConnectedState || socket_.waitForConnected(3000); }
    void write(const QByteArray& bytes)
    {
        socket_.write(bytes);
        socket_.flush();
    }
    void command(const QString& type, const QJsonObject& parameters = {})
    {
        const QJsonObject payload{{"id", "1"}, {"type", type}, {"timestamp", "2025-01-31T12:34:56Z"},
                                  {"source", "local"}, {"parameters", parameters}};
        const QJsonObject envelope{{"type", "command"},
                                   {"payload", QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}};
        write(QJsonDocument(envelope).toJson(QJsonDocument::Compact) + '\n');
    }
    // The next message as {type, payload-as-JSON}; empty after the timeout.
    QPair<QString, QJsonDocument> next(int timeoutMs = 3000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!buffer_.contains('\n') && waited.elapsed() < timeoutMs) {
            if (!socket_.waitForReadyRead(50))
                QCoreApplication::processEvents();
            buffer_ += socket_.readAll();
        }
        const qsizetype end = buffer_.indexOf('\n');
        if (end < 0)
            return {};
        const QJsonObject envelope = QJsonDocument::fromJson(buffer_.left(end)).object();
        buffer_.remove(0, end + 1);
        return {envelope.value("type").toString(), QJsonDocument::fromJson(envelope.value("payload").toString().toUtf8())};
    }
    // Skips heartbeats.
    QPair<QString, QJsonDocument> reply()
    {
        for (;;) {
            auto message = next();
            if (message.first != "heartbeat")
                return message;
        }
    }
    // The next message of that type, skipping others; empty type after the timeout.
    QPair<QString, QJsonDocument> nextOf(const QString& type, int timeoutMs = 5000)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            auto message = next(static_cast<int>(timeoutMs - waited.elapsed()));
            if (message.first == type || message.first.isEmpty())
                return message;
        }
        return {};
    }
    void close() { socket_.abort(); }

private:
    QLocalSocket socket_;
    QByteArray buffer_;
};

class Daemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        socketPath = dir.path() + "/d.sock";
        statePath = dir.path() + "/state/daemon-state.json";
        wavDir = dir.path() + "/wav";
        start(process);
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(5000);
        }
    }
    void start(QProcess& p, int heartbeatMs = 10000)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        if (!pathFirst.isEmpty())
            env.insert("PATH", pathFirst + ":" + env.value("PATH"));
        p.setProcessEnvironment(env);
        env.insert("FAKE_CLAUDE_LOG", dir.path() + "/claude-record.jsonl");
        p.setProcessEnvironment(env);
        p.start(REDERIVIDAVA_PATH, {"--socket", socketPath, "--state-file", statePath, "--speech-wav-dir", wavDir,
                                    "--heartbeat-ms", QString::number(heartbeatMs), "--claude", claudeProgram});
        ASSERT_TRUE(p.waitForStarted());
        if (&p == &process) {
            ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath) || p.state() == QProcess::NotRunning; }, 5000));
        }
    }
    QString output()
    {
        log += QString::fromUtf8(process.readAllStandardError());
        return log;
    }
    // Starts the daemon (again) on this test's state file and lists its sessions.
    QJsonArray sessionsAfterStart()
    {
        start(process);
        Client client(socketPath);
        EXPECT_TRUE(client.connected());
        client.next();
        client.command("list_sessions");
        return client.nextOf("command_result").second.array();
    }
    QJsonObject state() const
    {
        QFile file(statePath);
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QTemporaryDir dir;
    QString socketPath, statePath, wavDir, log;
    QString pathFirst;  // a folder searched before PATH, for stand-in programs
    QString claudeProgram = FAKE_CLAUDE_PATH;
    QProcess process;
};

TEST_F(Daemon, GreetsWithStatusAndKeepsAStateFile)
{
    struct stat info {};
    ASSERT_EQ(::stat(socketPath.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    const auto greeting = client.next();
    EXPECT_EQ(greeting.first, "daemon_status");
    const QJsonObject status = greeting.second.object();
    EXPECT_EQ(status.value("version"), "2.0.0");
    EXPECT_EQ(status.value("status"), "running");
    EXPECT_EQ(status.value("pid").toInteger(), process.processId());
    EXPECT_EQ(status.value("activeSessions"), 0);
    EXPECT_EQ(status.value("maxSessions"), 3);
    EXPECT_TRUE(status.value("uptimeSeconds").isDouble());
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)").match(status.value("timestamp").toString()).hasMatch());

    EXPECT_EQ(state(), (QJsonObject{{"activeSessions", QJsonArray{}}, {"cleanShutdown", false}, {"daemonPid", process.processId()},
                                    {"sessions", QJsonArray{}}}));
}

TEST_F(Daemon, AnswersTheCommands)
{
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    client.next();
    client.command("query_status");
    EXPECT_EQ(client.reply().first, "daemon_status");
    client.command("list_sessions");
    auto sessions = client.reply();
    EXPECT_EQ(sessions.first, "command_result");
    EXPECT_TRUE(sessions.second.isArray() && sessions.second.array().isEmpty());

    client.command("list_airplay_devices");
    auto devices = client.reply();
    EXPECT_EQ(devices.first, "command_result");
    EXPECT_TRUE(devices.second.object().value("devices").isArray());
    EXPECT_EQ(devices.second.object().value("tts_enabled"), "false");

    for (const char* command : {"send_input", "stop_session"}) {
        client.command(command, {{"sessionId", "S-404"}, {"text", "hallo"}});
        auto error = client.reply();
        EXPECT_EQ(error.first, "error") << command;
        EXPECT_EQ(error.second.object().value("error"), "Unknown session: S-404");
    }

    client.command("set_tts_device", {{"deviceName", "default"}});
    EXPECT_EQ(client.reply().first, "command_result");
    // Spoken output off: nothing is spoken.
    client.command("speak", {{"text", "nicht jetzt"}});
    client.command("toggle_tts", {{"enabled", "true"}});
    EXPECT_EQ(client.reply().second.object().value("tts_enabled"), "true");
    // A voice espeak-ng does not know still speaks (in German).
    QDir().mkpath(dir.path() + "/config/Parlovox");
    QFile conf(dir.path() + "/config/Parlovox/Parlovox.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[General]\nttsLanguage=xx-YY\n");
    conf.close();
    client.command("speak", {{"text", "Erster Satz."}});
    client.command("speak", {{"text", "--help"}});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(wavDir + "/speech-0002.wav"); }, 10000));
    EXPECT_GT(QFileInfo(wavDir + "/speech-0001.wav").size(), 1000);
    EXPECT_FALSE(QFileInfo::exists(wavDir + "/speech-0003.wav"));
    EXPECT_TRUE(output().contains("[DAEMON] espeak-ng failed with voice 'xx-YY'"));
}

// The device list takes a while; a toggle answered meanwhile must not be
// reported back as the old value, or the application's switch flips back.
TEST_F(Daemon, TheDeviceListReportsTheSpeechSwitchAsItIsWhenAnswered)
{
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));
    pathFirst = dir.path() + "/bin";
    QDir().mkpath(pathFirst);
    QFile pactl(pathFirst + "/pactl");
    ASSERT_TRUE(pactl.open(QIODevice::WriteOnly));
    pactl.write("#!/bin/sh\nsleep 0.5\nprintf '0\\tslow-sink\\tmodule\\ts16le\\tIDLE\\n'\n");
    pactl.close();
    pactl.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    start(process);

    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    client.next();
    client.command("list_airplay_devices");
    client.command("toggle_tts", {{"enabled", "true"}});
    const auto toggled = client.reply();
    EXPECT_EQ(toggled.second.object().value("tts_enabled"), "true");
    const auto devices = client.reply();
    EXPECT_EQ(devices.second.object().value("devices").toArray(), QJsonArray{"slow-sink"});
    EXPECT_EQ(devices.second.object().value("tts_enabled"), "true");
}

TEST_F(Daemon, MalformedInputIsSkipped)
{
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    client.next();
    const QList<QByteArray> bad = {
        "garbage",
        "\xff\xfe\x00\x01",
        "[]",
        R"({"type":"command"})",
        R"({"type":"command","payload":{}})",
        R"({"type":"command","payload":"not json"})",
        R"({"type":"command","payload":"{\"type\":5}"})",
        R"({"type":"command","payload":"{\"type\":\"speak\",\"parameters\":[]}"})",
        R"({"type":"command","payload":"{\"type\":\"fly_to_moon\",\"parameters\":{}}"})",
        R"({"type":"command","payload":"{\"type\":\"toggle_tts\",\"parameters\":{\"enabled\":true}}"})",
        R"({"type":"command","payload":"{\"type\":\"send_input\",\"parameters\":{}}"})",
        R"({"type":"heartbeat","payload":"{}"})",
        QByteArray(1024 * 1024 + 10, 'a'),
    };
    for (const QByteArray& line : bad)
        client.write(line + '\n');
    client.command("query_status");
    // No answer to any of the bad lines: the next message is the status.
    EXPECT_EQ(client.reply().first, "daemon_status");
    EXPECT_EQ(process.state(), QProcess::Running);
    ASSERT_TRUE(waitFor([&] { return output().contains("[DAEMON] Dropped a line longer than 1048576 bytes"); }));
    EXPECT_TRUE(output().contains("[DAEMON] Skipped unknown command 'fly_to_moon'"));
    EXPECT_TRUE(output().contains("[DAEMON] Skipped a line that is not a message: garbage"));
}

TEST_F(Daemon, ClientLeavingMidLineDoesNotDisturbOthers)
{
    {
        Client quitter(socketPath);
        ASSERT_TRUE(quitter.connected());
        quitter.next();
        quitter.write(R"({"type":"command","payl)");
        quitter.close();
    }
    ASSERT_TRUE(waitFor([&] { return output().contains("[DAEMON] Client left in the middle of a line"); }));
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.next().first, "daemon_status");
}

TEST_F(Daemon, HeartbeatsReachEveryClient)
{
    TearDown();
    QProcess fast;
    start(fast, 100);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath); }, 5000));
    Client a(socketPath), b(socketPath);
    ASSERT_TRUE(a.connected() && b.connected());
    a.next();
    b.next();
    EXPECT_EQ(a.next().first, "heartbeat");
    EXPECT_EQ(b.next().first, "heartbeat");
    fast.terminate();
    fast.waitForFinished(5000);
}

TEST_F(Daemon, SigtermLeavesNoSocketAndAMarkedStateFile)
{
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    client.next();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socketPath));
    EXPECT_EQ(state().value("cleanShutdown"), true);
}

TEST_F(Daemon, StaleSocketIsReplacedButALiveOneIsNot)
{
    // A second daemon on the same path must not take the socket of the first.
    QProcess second;
    second.start(REDERIVIDAVA_PATH, {"--socket", socketPath, "--state-file", dir.path() + "/other.json"});
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("another daemon is already listening"));
    Client client(socketPath);
    ASSERT_TRUE(client.connected());

    // After a crash the socket file stays behind; the next start replaces it.
    process.kill();
    process.waitForFinished(5000);
    ASSERT_TRUE(QFileInfo::exists(socketPath));
    QProcess third;
    start(third);
    QByteArray thirdLog;
    ASSERT_TRUE(waitFor([&] { return (thirdLog += third.readAllStandardError()).contains("Removed stale socket"); }));
    Client again(socketPath);
    ASSERT_TRUE(again.connected());
    EXPECT_EQ(again.next().first, "daemon_status");
    third.terminate();
    EXPECT_TRUE(third.waitForFinished(5000)) << third.readAllStandardOutput().toStdString() << third.readAllStandardError().toStdString();
}

// A client running as "nobody" (forked, setuid) gets no answer and is disconnected.
TEST_F(Daemon, ClientOfAnotherUserIsRefused)
{
    // Open the socket file and its folder so the kernel lets the other user connect at all.
    ::chmod(socketPath.toLocal8Bit().constData(), 0666);
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    const QByteArray path = socketPath.toLocal8Bit();
    const pid_t child = OtherUserProcess::start([&path] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return 2;
        char byte;
        // End of stream without a single byte: refused.
        return ::read(fd, &byte, 1) == 0 ? 0 : 1;
    });
    ASSERT_GE(child, 0);
    const int status = OtherUserProcess::wait(child);
    if (status == OtherUserProcess::cannotSwitch)
        GTEST_SKIP() << "cannot switch to another user";
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(waitFor([&] { return output().contains("[DAEMON] Refused a client running as uid 65534"); }));
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.next().first, "daemon_status");
}

// Runs parlovox-ctl claude-start against the socket; {exit code, output, errors}.
struct CtlResult {
    int code;
    QString out;
    QString err;
};
CtlResult claudeStart(const QStringList& arguments, const QString& socketPath, int timeoutMs = 10000)
{
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    const int code = ClaudeStartCommand::run(arguments, {socketPath, timeoutMs}, SocketPeerCredentials(), outStream, errStream);
    return {code, out.trimmed(), err.trimmed()};
}

QJsonObject at(const QJsonArray& array, int index) { return array.at(index).toObject(); }

TEST_F(Daemon, SessionsStartedByCtlAreReportedToEveryClient)
{
    const QString repo = dir.path() + "/repo";
    QDir().mkpath(repo);
    QFile(repo + "/notes.txt").open(QIODevice::WriteOnly);
    Client watcher(socketPath);
    ASSERT_TRUE(watcher.connected());
    watcher.next();

    const CtlResult first = claudeStart({"--repo", repo, "--disable-tools", "Bash", "read:notes.txt"}, socketPath);
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const auto update = watcher.nextOf("session_update");
    EXPECT_EQ(update.second["id"], first.out);
    EXPECT_EQ(update.second["status"], "running");
    EXPECT_EQ(update.second["disabledTools"].toArray(), QJsonArray{"Bash"});
    const auto processing = watcher.nextOf("conversation_state");
    EXPECT_EQ(processing.second["session_id"], first.out);
    EXPECT_EQ(processing.second["state"]["type"], "processing");
    const auto tool = watcher.nextOf("tool_use");
    EXPECT_EQ(tool.second["input"]["file_path"], repo + "/notes.txt");
    EXPECT_EQ(watcher.nextOf("conversation_state").second["state"]["options"].toArray(), (QJsonArray{"Ja", "Nein"}));

    const CtlResult second = claudeStart({"--repo", repo, "hang"}, socketPath);
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.next().second["activeSessions"], 2);
    client.command("list_sessions");
    const QJsonArray sessions = client.nextOf("command_result").second.array();
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(at(sessions, 0)["id"], second.out);
    EXPECT_EQ(at(sessions, 1)["id"], first.out);

    client.command("send_input", {{"sessionId", first.out}, {"text", "Ja"}});
    EXPECT_EQ(client.nextOf("command_result").second["status"], "running");
    QJsonDocument state;
    do {
        state = watcher.nextOf("conversation_state").second;
    } while (!state.isNull() && state["state"]["type"] != "completed");
    EXPECT_EQ(state["state"]["summary"], "Alles erledigt.");

    const qint64 pid = at(sessions, 0)["pid"].toInteger();
    ASSERT_FALSE(groupMembers(pid).isEmpty());
    client.command("stop_session", {{"sessionId", second.out}});
    EXPECT_EQ(client.nextOf("command_result").second["status"], "stopped");
    EXPECT_TRUE(waitFor([&] { return groupMembers(pid).isEmpty(); }));
}

TEST_F(Daemon, CtlReportsEveryFailure)
{
    const CtlResult badRepo = claudeStart({"--repo", dir.path() + "/nowhere", "p"}, socketPath);
    EXPECT_EQ(badRepo.code, 1);
    EXPECT_EQ(badRepo.err, "The daemon refused: Repository path is not a directory: " + dir.path() + "/nowhere");
    EXPECT_EQ(claudeStart({"p"}, socketPath).code, 2);
    EXPECT_EQ(claudeStart({"--repo", dir.path(), "p", "extra"}, socketPath).code, 2);
    EXPECT_EQ(claudeStart({"--repo", dir.path(), "p"}, dir.path() + "/no.sock").code, 3);

    // A socket that takes the connection but never answers.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.path() + "/silent.sock"));
    const CtlResult noAnswer = claudeStart({"--repo", dir.path(), "p"}, dir.path() + "/silent.sock", 300);
    EXPECT_EQ(noAnswer.code, 4);
    EXPECT_EQ(noAnswer.err, "No answer from the daemon within 0.3 s");

    // No claude where the daemon looks: refused, nothing listed.
    TearDown();
    claudeProgram = dir.path() + "/bin/claude";
    start(process);
    const CtlResult missing = claudeStart({"--repo", dir.path(), "p"}, socketPath);
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.startsWith("The daemon refused: Could not start Claude Code: '" + claudeProgram + "' was not found"))
        << missing.err.toStdString();
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.next().second["activeSessions"], 0);
}

TEST_F(Daemon, SigtermEndsTheSessionsBeforeTheSocketGoesAndARestartShowsThemInterrupted)
{
    const CtlResult session = claudeStart({"--repo", dir.path(), "stubborn"}, socketPath);
    ASSERT_EQ(session.code, 0) << session.err.toStdString();
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    client.next();
    client.command("list_sessions");
    const qint64 pid = at(client.nextOf("command_result").second.array(), 0)["pid"].toInteger();
    ASSERT_TRUE(waitFor([&] { return groupMembers(pid).size() == 2; }));

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    // The stubborn session ignores SIGTERM: it takes the kill grace.
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(socketPath); }, 8000));
    EXPECT_TRUE(groupMembers(pid).isEmpty()) << "a session process outlived the socket";
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(state().value("cleanShutdown"), true);

    start(process);
    Client again(socketPath);
    ASSERT_TRUE(again.connected());
    EXPECT_EQ(again.next().second["activeSessions"], 0);
    again.command("list_sessions");
    const QJsonArray sessions = again.nextOf("command_result").second.array();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(at(sessions, 0)["id"], session.out);
    EXPECT_EQ(at(sessions, 0)["status"], "interrupted");
    EXPECT_TRUE(at(sessions, 0)["completedAt"].isString());
}

TEST_F(Daemon, ACrashedDaemonsRunningSessionsComeBackInterrupted)
{
    const CtlResult session = claudeStart({"--repo", dir.path(), "hallo"}, socketPath);
    ASSERT_EQ(session.code, 0);
    const CtlResult asking = claudeStart({"--repo", dir.path(), "read:missing.txt"}, socketPath);
    ASSERT_EQ(asking.code, 0);
    ASSERT_TRUE(waitFor([&] { return state().value("activeSessions").toArray() == QJsonArray{asking.out}; }));
    process.kill();
    ASSERT_TRUE(process.waitForFinished(5000));
    // The crash left the socket file behind; wait for the new daemon's own.
    QFile::remove(socketPath);

    const QJsonArray sessions = sessionsAfterStart();
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(at(sessions, 0)["status"], "interrupted");
    EXPECT_EQ(at(sessions, 1)["status"], "completed");
}

// Kills whatever is left of a process group when the test ends.
struct GroupCleanup {
    qint64 pgid = 0;
    ~GroupCleanup()
    {
        if (pgid > 1 && !groupMembers(pgid).isEmpty())
            ::kill(static_cast<pid_t>(-pgid), SIGKILL);
    }
};

struct KilledDaemonCase {
    std::string name;
    bool startTimeChanged;  // the number now belongs to a later process
};

void PrintTo(const KilledDaemonCase& c, std::ostream* os) { *os << c.name; }

class KilledDaemon : public Daemon, public ::testing::WithParamInterface<KilledDaemonCase> {};

TEST_P(KilledDaemon, TheNextDaemonEndsTheSessionGroupItLeftOnlyIfStillTheSameProcess)
{
    const CtlResult session = claudeStart({"--repo", dir.path(), "hang"}, socketPath);
    ASSERT_EQ(session.code, 0) << session.err.toStdString();
    auto storedSession = [&] { return at(state().value("sessions").toArray(), 0); };
    ASSERT_TRUE(waitFor([&] { return storedSession().contains("processGroup"); }));
    GroupCleanup cleanup{storedSession()["processGroup"].toInteger()};
    const qint64 pgid = cleanup.pgid;
    ASSERT_EQ(pgid, storedSession()["pid"].toInteger());
    ASSERT_TRUE(waitFor([&] { return groupMembers(pgid).size() == 2; }));

    // Mid-turn, the daemon is killed: its session's group stays behind.
    process.kill();
    ASSERT_TRUE(process.waitForFinished(5000));
    QTest::qWait(100);
    ASSERT_EQ(groupMembers(pgid).size(), 2);
    if (GetParam().startTimeChanged) {
        QJsonObject root = state();
        QJsonArray sessions = root.value("sessions").toArray();
        QJsonObject first = sessions.at(0).toObject();
        first.insert("processStartTime", first.value("processStartTime").toInteger() + 1);
        sessions[0] = first;
        root.insert("sessions", sessions);
        QFile file(statePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson());
    }
    QFile::remove(socketPath);

    const QJsonArray sessions = sessionsAfterStart();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(at(sessions, 0)["status"], "interrupted");
    // Left groups are dealt with between these two lines of the new daemon.
    ASSERT_TRUE(waitFor([&] {
        const QString text = output();
        const qsizetype restored = text.indexOf("session(s) were interrupted by the last stop");
        return restored >= 0 && text.indexOf("listening on", restored) > restored;
    }));
    const QString ended = QStringLiteral("[DAEMON] Ended process group %1 of session %2").arg(pgid).arg(session.out.left(8));
    if (GetParam().startTimeChanged) {
        QTest::qWait(300);
        EXPECT_EQ(groupMembers(pgid).size(), 2) << "a process that is not the recorded one was signalled";
        EXPECT_FALSE(output().contains("[DAEMON] Ended process group")) << output().toStdString();
    } else {
        EXPECT_TRUE(waitFor([&] { return groupMembers(pgid).isEmpty(); })) << "the left session process still runs";
        EXPECT_EQ(output().count(ended), 1) << output().toStdString();
    }
    // No process of its own any more: the record names no group.
    EXPECT_FALSE(storedSession().contains("processGroup"));
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledDaemon, ::testing::Values(
    KilledDaemonCase{"the same process", false},
    KilledDaemonCase{"the start time does not match", true}),
    CaseName());


// Peak resident memory of a process in KiB (VmHWM).
qint64 peakResidentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// A connected client socket the test never reads from.
struct SilentClient {
    int fd = -1;
    explicit SilentClient(const QString& path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~SilentClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A session printing far more than a client reads: the client is dropped once
// 8 MiB wait for it, and every text is cut to 64 KiB on the way.
TEST_F(Daemon, AClientThatDoesNotReadIsDroppedAndTextsAreCut)
{
    SilentClient silent(socketPath);
    ASSERT_GE(silent.fd, 0);
    Client watcher(socketPath);
    ASSERT_TRUE(watcher.connected());
    watcher.next();
    const CtlResult session = claudeStart({"--repo", dir.path(), "flood:300:262144"}, socketPath);
    ASSERT_EQ(session.code, 0) << session.err.toStdString();

    qsizetype longest = 0;
    QString lastText;
    for (;;) {
        const auto message = watcher.next(20000);
        ASSERT_FALSE(message.first.isEmpty()) << "the flood did not end";
        if (message.first == "log_entry") {
            lastText = message.second["message"].toString();
            longest = qMax(longest, lastText.toUtf8().size());
        }
        if (message.first == "conversation_state" && message.second["state"]["type"] == "completed")
            break;
    }
    EXPECT_LE(longest, 64 * 1024);
    EXPECT_TRUE(lastText.startsWith("xxxx") && lastText.endsWith(" … [cut, 262144 bytes in all]")) << lastText.right(60).toStdString();
    ASSERT_TRUE(waitFor([&] { return output().contains("[DAEMON] Dropped a client that does not read ("); }));
    EXPECT_EQ(output().count("[DAEMON] Dropped a client that does not read"), 1);
    // Without the cap the silent client alone held 75 MB of messages.
    EXPECT_LT(peakResidentKiB(process.processId()), 100 * 1024);
    Client again(socketPath);
    ASSERT_TRUE(again.connected());
    EXPECT_EQ(again.next().first, "daemon_status");
}

// A Claude Code that stops reading its input: the daemon refuses more input
// rather than keeping it all in memory.
TEST_F(Daemon, InputAClaudeDoesNotReadIsBounded)
{
    const CtlResult session = claudeStart({"--repo", dir.path(), "hang"}, socketPath);
    ASSERT_EQ(session.code, 0) << session.err.toStdString();
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    client.next();
    const QString text(900 * 1000, 'a');
    auto answer = [&] {
        for (;;) {
            auto message = client.next();
            if (message.first == "command_result" || message.first == "error" || message.first.isEmpty())
                return message;
        }
    };
    QString refusal;
    int accepted = 0;
    for (int i = 0; i < 20 && refusal.isEmpty(); ++i) {
        client.command("send_input", {{"sessionId", session.out}, {"text", text}});
        const auto reply = answer();
        ASSERT_FALSE(reply.first.isEmpty());
        if (reply.first == "error")
            refusal = reply.second["error"].toString();
        else
            ++accepted;
    }
    // 8 MiB wait unread at most (and the pipe's own buffer).
    EXPECT_GE(accepted, 8);
    EXPECT_LE(accepted, 10);
    EXPECT_EQ(refusal, "Could not write to session: " + session.out);
    EXPECT_TRUE(waitFor([&] { return output().contains("does not read its input"); })) << output().toStdString();
}

// The daemon leaves the socket file alone once it is not the one it bound:
// a daemon started after it listens there now.
TEST_F(Daemon, ASocketThatIsNoLongerItsOwnIsLeftAtExit)
{
    ASSERT_TRUE(QFile::remove(socketPath));
    QLocalServer successor;
    ASSERT_TRUE(successor.listen(socketPath));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_TRUE(QFileInfo::exists(socketPath));
    EXPECT_TRUE(output().contains("[DAEMON] The socket file " + socketPath + " is no longer this daemon's; left in place"));
    QLocalSocket client;
    client.connectToServer(socketPath);
    EXPECT_TRUE(client.waitForConnected(1000));
}

// One daemon per state file: a second one on another socket would overwrite it.
TEST_F(Daemon, ASecondDaemonOnTheSameStateFileIsRefused)
{
    QProcess second;
    second.start(REDERIVIDAVA_PATH, {"--socket", dir.path() + "/second.sock", "--state-file", statePath});
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains(
        QString("another daemon (PID %1) holds the lock %2.lock").arg(process.processId()).arg(statePath).toLocal8Bit()));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/second.sock"));
    EXPECT_EQ(state().value("daemonPid").toInteger(), process.processId());
    EXPECT_EQ(state().value("cleanShutdown"), false);
}

struct SquattedCase {
    std::string name;
    bool listening;      // a listening socket, else a plain file
    QString expected;    // in the daemon's error
};

void PrintTo(const SquattedCase& c, std::ostream* os) { *os << c.name; }

class SquattedSocket : public ::testing::TestWithParam<SquattedCase> {};

// Another user's file or socket at the socket path in a shared sticky folder
// (as /tmp is): the daemon, run as "nobody", says why it cannot listen and
// claims no removal it did not do.
TEST_P(SquattedSocket, AnotherUsersFileAtTheSocketPathIsReportedTruthfully)
{
    QTemporaryDir shared("/tmp/parlovox-squat-XXXXXX");
    ASSERT_EQ(::chmod(shared.path().toLocal8Bit().constData(), 01777), 0);
    const QString path = shared.path() + "/parlovox-daemon.sock";
    QLocalServer squatter;
    if (GetParam().listening) {
        squatter.setSocketOptions(QLocalServer::WorldAccessOption);
        ASSERT_TRUE(squatter.listen(path));
    } else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QByteArray daemonPath = REDERIVIDAVA_PATH;
    const QByteArray socketArgument = path.toLocal8Bit();
    const QByteArray stateArgument = (shared.path() + "/state.json").toLocal8Bit();
    const QByteArray errorsPath = (shared.path() + "/errors.txt").toLocal8Bit();
    const pid_t child = OtherUserProcess::start([&] {
        const int errors = ::open(errorsPath.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        if (errors < 0)
            return 78;
        ::dup2(errors, 2);
        ::execl(daemonPath.constData(), "RederiVidava", "--socket", socketArgument.constData(), "--state-file",
                stateArgument.constData(), static_cast<char*>(nullptr));
        return 79;
    });
    ASSERT_GE(child, 0);
    const int code = OtherUserProcess::wait(child);
    if (code == OtherUserProcess::cannotSwitch)
        GTEST_SKIP() << "cannot switch to another user";
    QFile errorsFile(QString::fromLocal8Bit(errorsPath));
    ASSERT_TRUE(errorsFile.open(QIODevice::ReadOnly));
    const QString errors = QString::fromLocal8Bit(errorsFile.readAll());
    EXPECT_EQ(code, 1) << errors.toStdString();
    const QString expected = QString(GetParam().expected).replace("UID", QString::number(::geteuid())).arg(path);
    EXPECT_TRUE(errors.contains(expected)) << errors.toStdString();
    EXPECT_FALSE(errors.contains("Removed stale socket")) << errors.toStdString();
    EXPECT_TRUE(QFileInfo(path).exists());
}

INSTANTIATE_TEST_SUITE_P(Cases, SquattedSocket, ::testing::Values(
    SquattedCase{"a plain file", false, "cannot remove the stale socket %1: "},
    SquattedCase{"a listening socket", true, "a process of uid UID is listening on %1"}),
    CaseName());

// Without --socket the daemon listens in the user's runtime folder; the
// application and parlovox-ctl look there through the same DaemonPaths.
TEST_F(Daemon, TheDefaultSocketIsInTheRuntimeFolder)
{
    TearDown();
    const QString runtime = dir.path() + "/run";
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", saved); });
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    const QString expected = runtime + "/parlovox-daemon.sock";
    ASSERT_EQ(DaemonPaths::defaultSocketPath(), expected);

    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("PARLOVOX_DAEMON_SOCKET");
    env.insert("PARLOVOX_CLAUDE", FAKE_CLAUDE_PATH);
    daemon.setProcessEnvironment(env);
    daemon.start(REDERIVIDAVA_PATH, {"--state-file", statePath});
    const auto stop = qScopeGuard([&] {
        daemon.terminate();
        daemon.waitForFinished(5000);
    });
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(expected); }, 5000)) << daemon.readAllStandardError().toStdString();
    const CtlResult status = claudeStart({"--repo", dir.path(), "hallo"}, DaemonPaths().socketPath);
    EXPECT_EQ(status.code, 0) << status.err.toStdString();

    // Unset: the shared fallback.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(DaemonPaths::defaultSocketPath(), "/tmp/parlovox-daemon.sock");
    qputenv("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_EQ(DaemonPaths::defaultSocketPath(), "/tmp/parlovox-daemon.sock");
}

// A state file left readable by others (an older daemon, a copy) becomes private.
TEST_F(Daemon, TheStateFileIsPrivate)
{
    TearDown();
    ASSERT_TRUE(QFile::setPermissions(statePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                      | QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::remove(socketPath) || !QFileInfo::exists(socketPath));
    start(process);
    ASSERT_TRUE(waitFor([&] { return state().value("cleanShutdown") == false; }));
    struct stat info {};
    ASSERT_EQ(::stat(statePath.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A 20,000-character text is spoken as its first sentences, about two minutes, not twenty.
TEST_F(Daemon, ALongSpeechIsCutAtASentenceEnd)
{
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    client.next();
    client.command("toggle_tts", {{"enabled", "true"}});
    client.reply();
    QString text;
    while (text.size() < 20000)
        text += "Das ist ein ganz gewöhnlicher Satz. ";
    client.command("speak", {{"text", text}});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(wavDir + "/speech-0001.wav"); }, 30000));
    QFile wav(wavDir + "/speech-0001.wav");
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(44);
    const quint32 byteRate = qFromLittleEndian<quint32>(header.constData() + 28);
    ASSERT_GT(byteRate, 0u);
    const double seconds = double(wav.size() - 44) / byteRate;
    EXPECT_GT(seconds, 30);
    EXPECT_LT(seconds, 240);
    EXPECT_TRUE(output().contains(QString("[DAEMON] Speaking %1 of %2 characters").arg(text.left(2000).lastIndexOf('.') + 1).arg(text.size())))
        << output().toStdString();
}

// Many device-list requests at once start one pactl; each gets the answer.
TEST_F(Daemon, DeviceListsRequestedTogetherShareOneListing)
{
    TearDown();
    pathFirst = dir.path() + "/bin";
    QDir().mkpath(pathFirst);
    const QString runs = dir.path() + "/pactl-runs";
    QFile pactl(pathFirst + "/pactl");
    ASSERT_TRUE(pactl.open(QIODevice::WriteOnly));
    pactl.write(("#!/bin/sh\necho run >> '" + runs + "'\nsleep 0.5\nprintf '0\\tshared-sink\\tmodule\\ts16le\\tIDLE\\n'\n").toLocal8Bit());
    pactl.close();
    pactl.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::remove(socketPath);
    start(process);

    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    client.next();
    for (int i = 0; i < 30; ++i)
        client.command("list_airplay_devices");
    for (int i = 0; i < 30; ++i) {
        const auto answer = client.nextOf("command_result");
        ASSERT_EQ(answer.second["devices"].toArray(), QJsonArray{"shared-sink"}) << i;
    }
    QFile record(runs);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(record.readAll().count('\n'), 1);
}

} // namespace

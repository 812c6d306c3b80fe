#include "ClaudeTestFixture.h"
#include "claude/DaemonLauncher.h"
#include "tests/daemon/DaemonTestHelpers.h"
#include "tests/support/OtherUserProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QScopeGuard>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// True once the process is gone or a zombie waiting to be collected.
bool hasExited(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.size() < close + 3 || text[close + 2] == 'Z';
}

class Lifecycle : public ClaudeFixture {
protected:
    void writeExecutable(const QByteArray& content)
    {
        QFile file(client->executablePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QByteArray stateFile() const
    {
        QFile file(client->stateFilePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};

TEST_F(Lifecycle, MissingExecutableGivesTheBuildHint)
{
    client->startDaemon();
    ASSERT_TRUE(client->daemonStartError());
    EXPECT_TRUE(client->daemonStartError()->startsWith("Binary nicht gefunden. Bitte zuerst builden:\n"));
    EXPECT_TRUE(client->daemonStartError()->contains(client->executablePath()));
    EXPECT_TRUE(log.contains("[APP] ERROR: Daemon binary not found at " + client->executablePath()));
    EXPECT_FALSE(client->isDaemonStarting());
    EXPECT_TRUE(runner.runs.isEmpty());
    clock.advance(5s);
    EXPECT_TRUE(runner.starts.isEmpty());

    // A file without the execute bit counts as missing too.
    QFile plain(client->executablePath());
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    client->startDaemon();
    EXPECT_TRUE(runner.runs.isEmpty());
}

TEST_F(Lifecycle, StartPreparesAndIgnoresASecondStart)
{
    writeExecutable("#!/bin/sh\nexec sleep 30\n");
    QFile stale(socketPath);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    client->startDaemon();
    EXPECT_TRUE(client->isDaemonStarting());
    client->startDaemon();
    EXPECT_TRUE(log.contains("[APP] WARNING: startDaemon() called while already starting — ignoring"));
    ASSERT_EQ(runner.runs.size(), 1);
    EXPECT_EQ(runner.runs[0].program, "/usr/bin/pkill");
    EXPECT_EQ(runner.runs[0].arguments, DaemonLauncher::orphanMatchArguments());
    EXPECT_EQ(runner.runTimeouts[0], DaemonLauncher::orphanCleanupTimeout);
    EXPECT_FALSE(QFileInfo::exists(socketPath));
    EXPECT_TRUE(log.contains("[APP] Removed stale socket before start: " + socketPath));
    EXPECT_EQ(stateFile(), R"({"activeSessions":[],"cleanShutdown":true,"daemonPid":0})");

    clock.advance(499ms);
    EXPECT_TRUE(runner.starts.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(runner.startedPids.size(), 1);
    EXPECT_FALSE(client->isDaemonStarting());
    EXPECT_TRUE(log.contains(QString("[APP] Daemon process launched (PID %1)").arg(runner.startedPids[0])));

    // Still running after 0.5 s: the connection follows 1 s later.
    clock.advance(500ms);
    EXPECT_TRUE(log.matching("Attempting to connect").isEmpty());
    clock.advance(1000ms);
    EXPECT_TRUE(log.contains("[APP] Connecting to daemon..."));
    EXPECT_TRUE(log.contains("[APP] ERROR: connect() failed (errno="));

    client->stopDaemon();
    EXPECT_TRUE(log.contains("[APP] Terminated daemon process"));
    ASSERT_TRUE(waitFor([&] { return hasExited(runner.startedPids[0]); }));
    EXPECT_EQ(runner.runs.size(), 2);
}

// The reset before a start clears what the last daemon left behind but keeps
// the session history: it is how the next daemon knows what was interrupted.
TEST_F(Lifecycle, StateResetKeepsTheSessionHistory)
{
    writeExecutable("#!/bin/sh\nexec sleep 30\n");
    QJsonObject kept = session("s-1");
    kept.insert("claudeSessionId", "c-1");
    const QJsonArray sessions{kept, session("s-0", "completed")};
    const QJsonObject left{{"activeSessions", QJsonArray{"s-1"}}, {"cleanShutdown", false}, {"daemonPid", 999999},
                           {"sessions", sessions}};
    const struct {
        const char* name;
        QByteArray before;
        QJsonObject after;
    } cases[] = {
        {"history kept",
         QJsonDocument(left).toJson(),
         {{"activeSessions", QJsonArray{}}, {"cleanShutdown", true}, {"daemonPid", 0}, {"sessions", sessions}}},
        {"no history", R"({"activeSessions":["x"],"cleanShutdown":false,"daemonPid":5})",
         {{"activeSessions", QJsonArray{}}, {"cleanShutdown", true}, {"daemonPid", 0}}},
        {"not JSON", "{\"sessions\":[", {{"activeSessions", QJsonArray{}}, {"cleanShutdown", true}, {"daemonPid", 0}}},
        {"sessions not a list", R"({"sessions":"s-1"})",
         {{"activeSessions", QJsonArray{}}, {"cleanShutdown", true}, {"daemonPid", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(client->stateFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.before);
        file.close();
        client->startDaemon();
        EXPECT_EQ(QJsonDocument::fromJson(stateFile()).object(), c.after) << stateFile().toStdString();
        client->stopDaemon();
    }
}

TEST_F(Lifecycle, ImmediateExitReportsCodeAndStandardError)
{
    const QByteArray longText(300, 'x');
    writeExecutable("#!/bin/sh\necho 'socket busy: " + longText + "' >&2\nexit 1\n");
    client->startDaemon();
    clock.advance(500ms);
    ASSERT_EQ(runner.startedPids.size(), 1);
    ASSERT_TRUE(waitFor([&] { return hasExited(runner.startedPids[0]); }));
    clock.advance(500ms);
    ASSERT_TRUE(client->daemonStartError());
    const QString expected = QString("Daemon beendet sich sofort (Exit Code 1). ") + QString("socket busy: " + longText).left(200);
    EXPECT_EQ(*client->daemonStartError(), expected);
    EXPECT_TRUE(log.contains("[APP] WARNING: Daemon exited immediately (code 1)"));
    EXPECT_TRUE(log.contains("[APP] Daemon stderr: socket busy: xxx"));
    EXPECT_FALSE(client->isDaemonStarting());
    clock.advance(10s);
    EXPECT_TRUE(log.matching("Attempting to connect").isEmpty());
}

TEST_F(Lifecycle, LaunchFailureIsReported)
{
    // Execute permission but no format the kernel can run.
    writeExecutable(QByteArray("\x01\x02\x03\x04garbage", 11));
    client->startDaemon();
    clock.advance(500ms);
    ASSERT_TRUE(client->daemonStartError());
    EXPECT_TRUE(client->daemonStartError()->startsWith("Start fehlgeschlagen: ")) << client->daemonStartError()->toStdString();
    EXPECT_FALSE(client->isDaemonStarting());
    EXPECT_TRUE(log.contains("[APP] ERROR: Failed to launch daemon: "));
}

TEST_F(Lifecycle, StopWithOnlyAStatusPidSendsSigterm)
{
    QProcess outside;
    outside.start("sleep", {"30"});
    ASSERT_TRUE(outside.waitForStarted());
    const qint64 pid = outside.processId();
    receive(line("daemon_status", status("2.0.0", pid)));
    ASSERT_TRUE(QFileInfo::exists(socketPath));  // the socket file the stop must remove

    client->stopDaemon();
    ASSERT_TRUE(outside.waitForFinished(5000));
    EXPECT_EQ(outside.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(outside.exitCode(), SIGTERM);
    EXPECT_TRUE(log.contains(QString("[APP] Sent SIGTERM to daemon PID %1").arg(pid)));
    EXPECT_TRUE(log.contains("[APP] Removed stale socket file: " + socketPath));
    EXPECT_FALSE(QFileInfo::exists(socketPath));
    EXPECT_EQ(runner.runs.size(), 1);
    // The last status stays known.
    EXPECT_TRUE(client->daemonStatus());
}

TEST_F(Lifecycle, StatusPidZeroIsNeverSignalled)
{
    receive(line("daemon_status", status("2.0.0", 0)));
    client->stopDaemon();
    EXPECT_TRUE(runner.sentSignals.isEmpty());
}

TEST_F(Lifecycle, AttemptsRepeatEveryFiveSecondsUntilADaemonListens)
{
    client->connect();
    EXPECT_EQ(log.matching("[APP] ERROR: connect() failed (errno=2: No such file or directory)").size(), 1);
    clock.advance(4999ms);
    EXPECT_EQ(log.matching("Attempting to connect").size(), 1);
    clock.advance(1ms);
    EXPECT_EQ(log.matching("Attempting to connect").size(), 2);

    daemon = std::make_unique<FakeDaemon>(socketPath);
    ASSERT_TRUE(daemon->listen());
    clock.advance(5s);
    EXPECT_TRUE(client->isConnected());
    ASSERT_TRUE(waitFor([&] { return daemon->commandTypes() == (QStringList{"query_status", "list_sessions"}); }));
    // Ticks while connected do nothing.
    clock.advance(20s);
    EXPECT_EQ(log.matching("Attempting to connect").size(), 3);
}

TEST_F(Lifecycle, KilledDaemonIsReconnectedOnTheNextTick)
{
    connectToFakeDaemon();
    daemon->sendRaw("{\"type\":\"log_e");  // an unfinished line from the old connection
    ASSERT_TRUE(waitFor([&] { return log.contains("[DAEMON→APP] Received 14 bytes, buffer now 14 bytes"); }));
    daemon->kill();
    ASSERT_TRUE(waitFor([&] { return !client->isConnected(); }));

    daemon = std::make_unique<FakeDaemon>(socketPath);
    ASSERT_TRUE(daemon->listen());
    clock.advance(5s);
    ASSERT_TRUE(client->isConnected());
    ASSERT_TRUE(waitFor([&] { return daemon->commandTypes() == (QStringList{"query_status", "list_sessions"}); }));
    daemon->send("daemon_status", QJsonDocument(status("2.0.0")).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(waitFor([&] { return client->daemonStatus().has_value(); }));
}

// A daemon started again begins with speech off; the application's switch and
// device must reach it, or every later "speak" is dropped while the switch shows on.
TEST_F(Lifecycle, ADaemonStartedAgainGetsTheSpeechSwitchAndDevice)
{
    connectToFakeDaemon();
    daemon->send("daemon_status", QJsonDocument(status("2.0.0")).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(waitFor([&] { return client->daemonStatus().has_value(); }));
    terminalSession->setTTS(true);
    terminalSession->selectSpeechDevice("sink-a");
    daemon->kill();
    ASSERT_TRUE(waitFor([&] { return !client->isConnected(); }));

    daemon = std::make_unique<FakeDaemon>(socketPath);
    ASSERT_TRUE(daemon->listen());
    clock.advance(5s);
    ASSERT_TRUE(client->isConnected());
    ASSERT_TRUE(waitFor([&] { return daemon->commands.size() >= 4; }));
    EXPECT_EQ(daemon->commandTypes(), (QStringList{"query_status", "list_sessions", "toggle_tts", "set_tts_device"}));
    EXPECT_EQ(daemon->commands[2].value("parameters").toObject().value("enabled"), "true");
    EXPECT_EQ(daemon->commands[3].value("parameters").toObject().value("deviceName"), "sink-a");
}

TEST_F(Lifecycle, DisconnectStopsReconnecting)
{
    connectToFakeDaemon();
    client->disconnect();
    EXPECT_FALSE(client->isConnected());
    client->disconnect();
    clock.advance(30s);
    EXPECT_EQ(log.matching("Attempting to connect").size(), 1);
}

// The user's own daemon (scripts/run installs one) wins over the one the
// package installed, which wins over the build tree's.
TEST_F(Lifecycle, StartsTheUsersDaemonElseTheBundledOne)
{
    const QString appDirectory = QCoreApplication::applicationDirPath();
    EXPECT_EQ(DaemonPaths::defaultBundledExecutables(),
              QStringList({QDir::cleanPath(appDirectory + "/../libexec/parlovox/RederiVidava"),
                           QDir::cleanPath(appDirectory + "/../daemon/RederiVidava")}));

    const QString installed = dir.path() + "/usr/libexec/parlovox/RederiVidava";
    const QString buildTree = dir.path() + "/build/daemon/RederiVidava";
    const QString user = client->executablePath();
    const struct {
        const char* name;
        QStringList executables;
        QStringList plainFiles;
        QString expected;
    } cases[] = {
        {"user first", {user, installed, buildTree}, {}, user},
        {"installed", {installed, buildTree}, {}, installed},
        {"build tree", {buildTree}, {}, buildTree},
        {"user's file not executable", {installed}, {user}, installed},
    };
    for (const auto& c : cases) {
        for (const QString& path : {user, installed, buildTree})
            QFile::remove(path);
        for (const QString& path : c.executables + c.plainFiles) {
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\nexit 0\n");
            file.close();
            if (c.executables.contains(path))
                file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        ClaudeServices env = services();
        env.paths.bundledExecutables = {installed, buildTree};
        DaemonClient bundled(env);
        EXPECT_EQ(bundled.executablePath(), c.expected) << c.name;
        runner.starts.clear();
        bundled.startDaemon();
        clock.advance(500ms);
        ASSERT_EQ(runner.starts.size(), 1) << c.name;
        EXPECT_EQ(runner.starts[0].program, c.expected) << c.name;
    }
}

TEST_F(Lifecycle, RestartStartsAgainOneSecondLater)
{
    writeExecutable("#!/bin/sh\nexit 0\n");
    client->restartDaemon();
    EXPECT_TRUE(log.matching("startDaemon() called").isEmpty());
    clock.advance(1000ms);
    EXPECT_EQ(log.matching("[APP] startDaemon() called").size(), 1);
    client->stopDaemon();
    clock.advance(5s);
    EXPECT_TRUE(runner.starts.isEmpty());
}

// A listener running as "nobody" in a forked child stands in for another user's daemon.
TEST_F(Lifecycle, PeerOfAnotherUserIsRefused)
{
    QTemporaryDir shared("/tmp/parlovox-peer-XXXXXX");
    QFile::setPermissions(shared.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const QByteArray path = (shared.path() + "/daemon.sock").toLocal8Bit();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = OtherUserProcess::start([&] {
        ::close(ready[0]);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
            return 78;
        [[maybe_unused]] auto n = ::write(ready[1], "r", 1);
        for (;;) {
            const int client = ::accept(fd, nullptr, nullptr);
            const char greeting[] = "{\"type\":\"heartbeat\",\"payload\":\"{}\"}\n";
            [[maybe_unused]] auto m = ::write(client, greeting, sizeof greeting - 1);
        }
    });
    ASSERT_GE(child, 0);
    ::close(ready[1]);
    const auto reap = qScopeGuard([child] {
        ::kill(child, SIGKILL);
        OtherUserProcess::wait(child);
    });
    char byte = 0;
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!listening)
        GTEST_SKIP() << "cannot run a listener as another user";

    DaemonClient other(services(QString::fromLocal8Bit(path)));
    other.connect();
    EXPECT_FALSE(other.isConnected());
    EXPECT_TRUE(log.contains(QString("[APP] ERROR: Daemon socket peer runs as uid 65534, not as uid %1 — connection closed").arg(::geteuid())));
    EXPECT_TRUE(log.matching("Connected to daemon socket").isEmpty());
    clock.advance(5s);
    EXPECT_EQ(log.matching("peer runs as uid 65534").size(), 2);
}

#ifdef REDERIVIDAVA_PATH
// The real daemon, started by startDaemon() from a temporary data folder.
TEST_F(Lifecycle, RealDaemonRoundTrip)
{
    ASSERT_TRUE(QFile::copy(REDERIVIDAVA_PATH, client->executablePath()));
    const QString wavDir = dir.path() + "/wav";
    qputenv("PARLOVOX_DAEMON_SOCKET", socketPath.toLocal8Bit());
    qputenv("PARLOVOX_DAEMON_STATE_FILE", client->stateFilePath().toLocal8Bit());
    qputenv("PARLOVOX_SPEECH_WAV_DIR", wavDir.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());

    client->startDaemon();
    clock.advance(500ms);
    ASSERT_EQ(runner.startedPids.size(), 1);
    const qint64 pid = runner.startedPids[0];
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath); }, 5000));
    clock.advance(1500ms);
    ASSERT_TRUE(client->isConnected());
    ASSERT_TRUE(waitFor([&] { return client->daemonStatus().has_value(); }));
    EXPECT_EQ(client->daemonStatus()->version, "2.0.0");
    EXPECT_EQ(client->daemonStatus()->pid, pid);
    EXPECT_EQ(client->daemonStatus()->maxSessions, 3);
    EXPECT_TRUE(log.contains("[APP] Daemon v2.0+ detected — sending voice control commands"));
    // Replies to list_sessions and list_airplay_devices (no sound server here: no devices).
    ASSERT_TRUE(waitFor([&] { return log.matching("Decoded type: command_result").size() >= 2; }, 5000));
    EXPECT_TRUE(client->sessions().isEmpty());
    EXPECT_FALSE(terminalSession->ttsEnabled());
    const QJsonObject running = QJsonDocument::fromJson(stateFile()).object();
    EXPECT_EQ(running.value("cleanShutdown"), false);
    EXPECT_EQ(running.value("daemonPid").toInteger(), pid);

    client->setSpeechEnabled(true);
    ASSERT_TRUE(waitFor([&] { return terminalSession->ttsEnabled(); }));
    client->speak("Hallo Welt");
    ASSERT_TRUE(waitFor([&] { return QFileInfo(wavDir + "/speech-0001.wav").size() > 1000; }, 10000));
    QFile wav(wavDir + "/speech-0001.wav");
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    EXPECT_EQ(wav.read(4), "RIFF");

    client->stopSession("nope");
    ASSERT_TRUE(waitFor([&] { return log.contains("[DAEMON→APP] ERROR from daemon: Unknown session: nope"); }));

    client->stopDaemon();
    ASSERT_TRUE(waitFor([&] { return hasExited(pid); }));
    EXPECT_FALSE(QFileInfo::exists(socketPath));
    ASSERT_TRUE(waitFor([&] { return QJsonDocument::fromJson(stateFile()).object().value("cleanShutdown") == true; }));
}

// A session the last daemon was running when it died comes back "interrupted"
// through a start from the app.
TEST_F(Lifecycle, RealDaemonStartedByTheAppListsInterruptedSessions)
{
    ASSERT_TRUE(QFile::copy(REDERIVIDAVA_PATH, client->executablePath()));
    qputenv("PARLOVOX_DAEMON_SOCKET", socketPath.toLocal8Bit());
    qputenv("PARLOVOX_DAEMON_STATE_FILE", client->stateFilePath().toLocal8Bit());
    qputenv("PARLOVOX_SPEECH_WAV_DIR", (dir.path() + "/wav").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
    QJsonObject running = session("s-running");
    running.insert("pid", 999999);
    running.insert("claudeSessionId", "c-1");
    const QJsonObject left{{"activeSessions", QJsonArray{"s-running"}}, {"cleanShutdown", false}, {"daemonPid", 999998},
                           {"sessions", QJsonArray{running, session("s-done", "completed")}}};
    QFile file(client->stateFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(left).toJson());
    file.close();

    client->startDaemon();
    clock.advance(500ms);
    ASSERT_EQ(runner.startedPids.size(), 1);
    const qint64 pid = runner.startedPids[0];
    const auto stop = qScopeGuard([&] {
        client->stopDaemon();
        waitFor([&] { return hasExited(pid); });
    });
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath); }, 5000));
    clock.advance(1500ms);
    ASSERT_TRUE(client->isConnected());
    ASSERT_TRUE(waitFor([&] { return client->sessions().size() == 2; }, 5000));
    EXPECT_EQ(client->sessions()[0].id, "s-running");
    EXPECT_EQ(client->sessions()[0].status, "interrupted");
    EXPECT_FALSE(client->sessions()[0].pid.has_value());
    EXPECT_EQ(client->sessions()[1].status, "completed");
    EXPECT_TRUE(client->activeSessions().isEmpty());
}
#endif

// A clean-up that hangs is cut off by the runner; the start reports it and goes on.
TEST_F(Lifecycle, AHangingOrphanCleanUpIsReportedAndTheStartGoesOn)
{
    writeExecutable("#!/bin/sh\nexec sleep 30\n");
    ProcessRunner::Result hung;
    hung.launched = true;
    hung.timedOut = true;
    hung.error = "timed out after 3000 ms";
    runner.runResult = hung;
    client->startDaemon();
    EXPECT_TRUE(log.contains("[APP] pkill did not finish: timed out after 3000 ms"));
    clock.advance(500ms);
    EXPECT_EQ(runner.startedPids.size(), 1);
}

// START DAEMON when pkill ended a daemon this app did not start (an earlier
// run's): the launch waits for the process the state file names, at most 8 s.
TEST_F(Lifecycle, AStartWaitsBoundedForTheDaemonTheStateFileNames)
{
    writeExecutable("#!/bin/sh\nexec sleep 30\n");
    runner.runExitStatus = 0;  // pkill found a daemon
    for (const bool endsInTime : {true, false}) {
        SCOPED_TRACE(endsInTime ? "ends after 2 s" : "never ends");
        QProcess old;
        old.start("sleep", {"30"});
        ASSERT_TRUE(old.waitForStarted());
        const auto end = qScopeGuard([&] {
            old.kill();
            old.waitForFinished();
        });
        QFile state(client->stateFilePath());
        ASSERT_TRUE(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write(QJsonDocument(QJsonObject{{"activeSessions", QJsonArray{}}, {"cleanShutdown", false},
                                              {"daemonPid", old.processId()}, {"sessions", QJsonArray{}}})
                        .toJson());
        state.close();
        const qsizetype launched = runner.starts.size();

        client->startDaemon();
        clock.advance(2000ms);
        EXPECT_EQ(runner.starts.size(), launched);
        EXPECT_TRUE(client->isDaemonStarting());
        if (endsInTime) {
            old.kill();
            ASSERT_TRUE(old.waitForFinished());
            clock.advance(DaemonLauncher::exitPollInterval);
            clock.advance(500ms);
            EXPECT_EQ(runner.starts.size(), launched + 1);
        } else {
            clock.advance(5900ms);
            EXPECT_EQ(runner.starts.size(), launched);
            clock.advance(600ms);
            EXPECT_EQ(runner.starts.size(), launched + 1);
            EXPECT_TRUE(log.contains(
                QString("[APP] WARNING: Old daemon (PID %1) still running after 8 s — starting anyway").arg(old.processId())));
        }
        client->stopDaemon();
        // Gone and collected, so the next round waits for its own old daemon only.
        const qint64 started = runner.startedPids.last();
        ASSERT_TRUE(waitFor([&] { return ::kill(static_cast<pid_t>(started), 0) != 0; }));
    }
}

// The state file holds prompts and session logs: the reset writes it private,
// also over a file readable by others and from a lax umask.
TEST_F(Lifecycle, StateResetIsPrivate)
{
    writeExecutable("#!/bin/sh\nexec sleep 30\n");
    const mode_t previous = ::umask(022);
    const auto restore = qScopeGuard([previous] { ::umask(previous); });
    auto mode = [this] {
        struct stat info {};
        return ::stat(client->stateFilePath().toLocal8Bit().constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
    };
    client->startDaemon();
    EXPECT_EQ(mode(), 0600u);
    client->stopDaemon();
    ASSERT_EQ(::chmod(client->stateFilePath().toLocal8Bit().constData(), 0644), 0);
    client->startDaemon();
    EXPECT_EQ(mode(), 0600u);
    client->stopDaemon();
}

#if defined(REDERIVIDAVA_PATH) && defined(FAKE_CLAUDE_PATH)
// RESTART DAEMON while the old daemon still ends a session that ignores SIGTERM
// (it takes the kill grace): the new daemon is launched only once the old one
// has exited, so the socket and the state file stay the new daemon's.
TEST_F(Lifecycle, ARestartWaitsForTheOldDaemonToExit)
{
    ASSERT_TRUE(QFile::copy(REDERIVIDAVA_PATH, client->executablePath()));
    qputenv("PARLOVOX_DAEMON_SOCKET", socketPath.toLocal8Bit());
    qputenv("PARLOVOX_DAEMON_STATE_FILE", client->stateFilePath().toLocal8Bit());
    qputenv("PARLOVOX_SPEECH_WAV_DIR", (dir.path() + "/wav").toLocal8Bit());
    qputenv("PARLOVOX_CLAUDE", FAKE_CLAUDE_PATH);
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
    const auto unset = qScopeGuard([] { qunsetenv("PARLOVOX_CLAUDE"); });

    client->startDaemon();
    clock.advance(500ms);
    ASSERT_EQ(runner.startedPids.size(), 1);
    const qint64 old = runner.startedPids[0];
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath); }, 5000));
    QLocalSocket direct;
    direct.connectToServer(socketPath);
    ASSERT_TRUE(direct.waitForConnected(3000));
    const QJsonObject command{{"id", "1"}, {"type", "start_session"}, {"timestamp", "2025-01-31T12:34:56Z"},
                              {"source", "local"}, {"parameters", QJsonObject{{"prompt", "stubborn"}, {"repoPath", dir.path()}}}};
    direct.write(line("command", command));
    ASSERT_TRUE(direct.waitForBytesWritten(3000));
    // The stubborn session and its child are running.
    qint64 group = 0;
    ASSERT_TRUE(waitFor([&] {
        const QJsonArray sessions = QJsonDocument::fromJson(stateFile()).object().value("sessions").toArray();
        group = sessions.isEmpty() ? 0 : sessions.first().toObject().value("processGroup").toInteger();
        return group > 0 && groupMembers(group).size() == 2;
    }, 5000));
    direct.abort();

    client->restartDaemon();
    // The fake clock follows the real one while the old daemon takes its time.
    QElapsedTimer real;
    real.start();
    while (runner.startedPids.size() < 2 && real.elapsed() < 15000) {
        QTest::qWait(20);
        clock.advance(20ms);
    }
    ASSERT_EQ(runner.startedPids.size(), 2) << log.text().toStdString();
    EXPECT_TRUE(hasExited(old)) << "the new daemon was launched while the old one still ran";
    EXPECT_TRUE(groupMembers(group).isEmpty());
    const qint64 current = runner.startedPids[1];
    const auto stop = qScopeGuard([&] {
        client->stopDaemon();
        waitFor([&] { return hasExited(current); });
    });

    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath); }, 5000));
    clock.advance(1500ms);
    ASSERT_TRUE(waitFor([&] { return client->daemonStatus() && client->daemonStatus()->pid == current; }, 5000));
    QTest::qWait(200);
    const QJsonObject state = QJsonDocument::fromJson(stateFile()).object();
    EXPECT_EQ(state.value("daemonPid").toInteger(), current);
    EXPECT_EQ(state.value("cleanShutdown"), false);
    EXPECT_EQ(state.value("sessions").toArray().first().toObject().value("status"), "interrupted");
}
#endif

} // namespace

namespace {

// The orphan clean-up's match, tried with pgrep (which only lists): a program
// named like the daemon matches; a command line that merely mentions it does not.
TEST(OrphanMatch, OnlyTheDaemonsOwnExecutableNameMatches)
{
    QTemporaryDir dir;
    const QString named = dir.path() + "/RederiVidava";
    ASSERT_TRUE(QFile::copy("/bin/sleep", named));
    QFile::setPermissions(named, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QProcess daemon, mention;
    daemon.start(named, {"30"});
    mention.start("/bin/sh", {"-c", "sleep 30", "RederiVidava"});
    ASSERT_TRUE(daemon.waitForStarted() && mention.waitForStarted());
    auto stop = qScopeGuard([&] {
        daemon.kill();
        mention.kill();
        daemon.waitForFinished();
        mention.waitForFinished();
    });

    QProcess pgrep;
    pgrep.start("pgrep", DaemonLauncher::orphanMatchArguments());
    ASSERT_TRUE(pgrep.waitForFinished(5000));
    const QStringList pids = QString::fromUtf8(pgrep.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(pids.contains(QString::number(daemon.processId()))) << pids.join(' ').toStdString();
    EXPECT_FALSE(pids.contains(QString::number(mention.processId()))) << pids.join(' ').toStdString();
}

} // namespace

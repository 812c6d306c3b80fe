#pragma once

#include "claude/ClaudeSessionManager.h"
#include "platform/linux/proc/QtProcessRunner.h"
#include "platform/linux/socket/LinuxUnixSocketClient.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeDaemon.h"
#include "tests/support/FakeTerminalAutomation.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingProcessRunner.h"
#include "tests/support/TempSettings.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <memory>

// A manager over a temporary socket path and data folder, a fake clock, the
// real Unix-socket client, a process runner that never runs pkill and a
// terminal that only records what it is asked to do.
class ClaudeFixture : public ::testing::Test {
protected:
    ClaudeFixture()
        : runner(&realProcesses)
    {
        dataDir = dir.path() + "/data/Parlovox";
        QDir().mkpath(dataDir);
        socketPath = dir.path() + "/daemon.sock";
        settings = temp.load();
        ClaudeServices env;
        env.paths.socketPath = socketPath;
        env.paths.dataDirectory = dataDir;
        env.clock = &clock;
        env.processes = &runner;
        env.sockets = &sockets;
        env.settings = settings.get();
        env.terminal = &terminal;
        env.shell = "/bin/bash";
        manager = std::make_unique<ClaudeSessionManager>(env);
    }

    // Connects the manager to a FakeDaemon and waits for the two initial commands.
    void connectToFakeDaemon()
    {
        daemon = std::make_unique<FakeDaemon>(socketPath);
        ASSERT_TRUE(daemon->listen());
        manager->connect();
        ASSERT_TRUE(manager->isConnected());
        ASSERT_TRUE(waitFor([&] { return daemon->commands.size() == 2; }));
    }

    // The commands the daemon got before a query_status sent now: the socket keeps
    // order, so once that one arrived nothing sent earlier is still on its way.
    QStringList commandsBeforeBarrier()
    {
        const qsizetype before = daemon->commands.size();
        manager->sendCommand("query_status");
        const bool arrived = waitFor([&] { return daemon->commands.size() > before; });
        EXPECT_TRUE(arrived) << "the barrier command never arrived";
        QStringList types = daemon->commandTypes();
        if (arrived && types.last() == "query_status")
            types.removeLast();
        return types;
    }

    static QByteArray line(const QString& type, const QJsonObject& payload)
    {
        return line(type, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    }
    static QByteArray line(const QString& type, const QByteArray& payloadJson)
    {
        const QJsonObject envelope{{"type", type}, {"payload", QString::fromUtf8(payloadJson)}};
        return QJsonDocument(envelope).toJson(QJsonDocument::Compact) + '\n';
    }
    static QJsonObject status(const QString& version, qint64 pid = 4242)
    {
        return {{"status", "running"}, {"uptimeSeconds", 12.5}, {"pid", pid}, {"activeSessions", 1},
                {"maxSessions", 3}, {"version", version}, {"timestamp", "2025-01-31T12:34:56Z"}};
    }
    static QJsonObject session(const QString& id, const QString& status = "running")
    {
        return {{"id", id}, {"prompt", "p"}, {"repoPath", "/repo"}, {"source", "local"}, {"status", status},
                {"startedAt", "2025-01-31T12:00:00Z"}, {"toolUsage", QJsonObject{{"Bash", 2}}},
                {"disabledTools", QJsonArray{}}};
    }
    static QJsonObject logEntry(const QString& message, const QString& level = "INFO")
    {
        return {{"timestamp", "2025-01-31T12:34:56Z"}, {"level", level}, {"message", message}};
    }

    LogCapture log;
    QTemporaryDir dir;
    QString dataDir;
    QString socketPath;
    TempSettings temp;
    std::unique_ptr<AppSettings> settings;
    FakeClock clock;
    QtProcessRunner realProcesses;
    RecordingProcessRunner runner;
    LinuxUnixSocketClient sockets;
    FakeTerminalAutomation terminal;
    std::unique_ptr<FakeDaemon> daemon;
    std::unique_ptr<ClaudeSessionManager> manager;
};

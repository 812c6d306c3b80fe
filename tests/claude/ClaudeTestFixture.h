#pragma once

#include "claude/ClaudeConversation.h"
#include "claude/DaemonClient.h"
#include "claude/TerminalSessionController.h"
#include "claude/VoiceInputController.h"
#include "platform/linux/proc/QtProcessRunner.h"
#include "platform/linux/socket/LinuxUnixSocketClient.h"
#include "tests/support/BorrowedAudioInput.h"
#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeDaemon.h"
#include "tests/support/FakeTerminalAutomation.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingProcessRunner.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"
#include "tests/support/FakeSpeechRecognizer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The Claude side over a temporary socket path and data folder: the daemon
// client, the conversation, the terminal session and voice input, with a fake
// clock, the real Unix-socket client, a process runner that never runs pkill,
// a terminal that only records what it is asked to do and a fake recognizer.
class ClaudeFixture : public ::testing::Test {
protected:
    ClaudeFixture()
        : runner(&realProcesses)
    {
        dataDir = dir.path() + "/data/Parlovox";
        QDir().mkpath(dataDir);
        socketPath = dir.path() + "/daemon.sock";
        settings = temp.load();
        client = std::make_unique<DaemonClient>(services());
        conversation = std::make_unique<ClaudeConversation>(*client, clock);
        terminalSession = std::make_unique<TerminalSessionController>(
            TerminalSessionController::Services{terminal, clock, *settings, *client, *conversation,
                                                [this] { return claudeProgram; }});
        voiceInput = std::make_unique<VoiceInputController>(VoiceInputController::Services{
            recognizers, [this] { return std::make_unique<BorrowedAudioInput>(microphone); }, clock, *terminalSession,
            *client, *conversation});
    }

    ClaudeServices services(const QString& socket = {})
    {
        ClaudeServices env;
        env.paths.socketPath = socket.isEmpty() ? socketPath : socket;
        env.paths.dataDirectory = dataDir;
        env.clock = &clock;
        env.processes = &runner;
        env.sockets = &sockets;
        env.settings = settings.get();
        env.terminal = &terminal;
        return env;
    }

    // Connects the client to a FakeDaemon and waits for the two initial commands.
    void connectToFakeDaemon()
    {
        daemon = std::make_unique<FakeDaemon>(socketPath);
        ASSERT_TRUE(daemon->listen());
        client->connect();
        ASSERT_TRUE(client->isConnected());
        ASSERT_TRUE(waitFor([&] { return daemon->commands.size() == 2; }));
    }

    // The commands the daemon got before a refresh sent now: the socket keeps
    // order, so once its two commands arrived nothing sent earlier is still on its way.
    QStringList commandsBeforeBarrier()
    {
        const qsizetype before = daemon->commands.size();
        client->refresh();
        const bool arrived = waitFor([&] { return daemon->commands.size() >= before + 2; });
        EXPECT_TRUE(arrived) << "the barrier commands never arrived";
        QStringList types = daemon->commandTypes();
        if (arrived && types.mid(types.size() - 2) == QStringList{"query_status", "list_sessions"})
            types.resize(types.size() - 2);
        return types;
    }
    // The payloads of the commands of one type sent so far, in order.
    QList<QJsonObject> sentCommands(const QString& type)
    {
        const QStringList types = commandsBeforeBarrier();
        QList<QJsonObject> found;
        for (qsizetype i = 0; i < types.size(); ++i) {
            if (types[i] == type)
                found.append(daemon->commands[i]);
        }
        return found;
    }

    // Sends bytes from the daemon (connecting first when needed) and waits
    // until the client has handled them: a line of a type the client ignores
    // follows them, and handling that one means everything before it was handled.
    void receive(const QByteArray& bytes)
    {
        if (!daemon)
            connectToFakeDaemon();
        const qsizetype handled = log.matching("[DAEMON→APP] Decoded type: barrier").size();
        daemon->sendRaw(bytes + line("barrier", QJsonObject{}));
        ASSERT_TRUE(waitFor([&] { return log.matching("[DAEMON→APP] Decoded type: barrier").size() > handled; }))
            << "the client never handled the bytes";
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
    // What the terminal session finds as the `claude` to start; unset: not installed.
    std::optional<QString> claudeProgram = QStringLiteral("/home/u/.local/bin/claude");
    FakeSpeechRecognizerFactory recognizers;
    FakeAudioInput microphone;
    std::unique_ptr<FakeDaemon> daemon;
    std::unique_ptr<DaemonClient> client;
    std::unique_ptr<ClaudeConversation> conversation;
    std::unique_ptr<TerminalSessionController> terminalSession;
    std::unique_ptr<VoiceInputController> voiceInput;
};

// The real daemon runs the real Claude Code command line (installed by
// scripts/setup) against a local stand-in of its model service; the app side
// is the real daemon client, conversation and voice input on the daemon socket.
#include "claude/ClaudeConversation.h"
#include "claude/DaemonClient.h"
#include "claude/TerminalSessionController.h"
#include "claude/VoiceInputController.h"
#include "ctl/ClaudeStartCommand.h"
#include "platform/linux/socket/SocketPeerCredentials.h"
#include "platform/linux/proc/QtProcessRunner.h"
#include "platform/linux/socket/LinuxUnixSocketClient.h"
#include "tests/daemon/DaemonTestHelpers.h"
#include "tests/support/ClaudeCodeProgram.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeModelServer.h"
#include "tests/support/FakeTerminalAutomation.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"
#include "tests/support/FakeSpeechRecognizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString apiKey = QStringLiteral("sk-ant-parlovox-standin-0123456789abcdefghij");
const QString secret = QStringLiteral("Die Geheimzahl ist 4711.");
const QString question = QStringLiteral("Soll ich die Zahl eintragen?");
constexpr int modelWaitMs = 60000;  // the command line starts slowly on a busy machine

// The lines of the text blocks of the request's last user message.
QStringList saidLines(const QJsonObject& request)
{
    QStringList lines;
    for (const QString& line : FakeModelServer::lastUserText(request).split('\n'))
        lines << line.trimmed();
    return lines;
}

// Live processes in the folder whose command line mentions the text.
QList<qint64> processesRunning(const QString& folder, const QString& text)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (numeric && QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget() == folder
            && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().replace('\0', ' ').contains(text.toUtf8())
            && processAlive(pid))
            found << pid;
    }
    return found;
}

class ClaudeCodeSessions : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(claudeCodeProgram()).isExecutable())
            GTEST_SKIP() << "Claude Code is not installed (scripts/setup-claude-code installs it): " << claudeCodeProgram().toStdString();
        home = dir.path() + "/home";
        repo = dir.path() + "/repo";
        socketPath = dir.path() + "/d.sock";
        QDir().mkpath(home);
        QDir().mkpath(repo);
        writeFile(repo + "/notes.txt", secret.toUtf8());
        // A long build the project allows Claude Code to run without asking.
        writeFile(repo + "/build.sh", "#!/bin/sh\nsleep 100\necho gebaut\n");
        QFile::setPermissions(repo + "/build.sh", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(repo + "/.claude");
        writeFile(repo + "/.claude/settings.json", R"json({"permissions":{"allow":["Bash(./build.sh)"]}})json");
        const QJsonObject config{
            {"hasCompletedOnboarding", true},
            {"customApiKeyResponses", QJsonObject{{"approved", QJsonArray{apiKey.right(20)}}, {"rejected", QJsonArray{}}}},
            {"projects", QJsonObject{{repo, QJsonObject{{"hasTrustDialogAccepted", true},
                                                        {"hasCompletedProjectOnboarding", true}}}}}};
        writeFile(home + "/.claude.json", QJsonDocument(config).toJson());

        model.turn = [this](const QJsonObject& request) { return script(request); };
        startDaemon();

        settings = temp.load();
        ClaudeServices services;
        services.paths.socketPath = socketPath;
        services.paths.dataDirectory = dir.path() + "/data";
        services.clock = &clock;
        services.processes = &processes;
        services.sockets = &sockets;
        services.settings = settings.get();
        services.terminal = &terminal;
        client = std::make_unique<DaemonClient>(services);
        conversation = std::make_unique<ClaudeConversation>(*client, clock);
        terminalSession = std::make_unique<TerminalSessionController>(
            TerminalSessionController::Services{terminal, clock, *settings, *client, *conversation});
        voiceInput = std::make_unique<VoiceInputController>(
            VoiceInputController::Services{recognizers, {}, clock, *terminalSession, *client, *conversation});
        client->connect();
        ASSERT_TRUE(waitFor([&] { return client->daemonStatus().has_value(); })) << daemonOutput().toStdString();
    }

    void TearDown() override
    {
        voiceInput.reset();
        terminalSession.reset();
        conversation.reset();
        client.reset();
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(10000);
        }
    }

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void startDaemon()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        env.insert("ANTHROPIC_BASE_URL", model.baseUrl());
        env.insert("ANTHROPIC_API_KEY", apiKey);
        env.insert("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
        env.insert("DISABLE_AUTOUPDATER", "1");
        daemon.setProcessEnvironment(env);
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.start(REDERIVIDAVA_PATH, {"--socket", socketPath, "--state-file", dir.path() + "/daemon-state.json",
                                         "--speech-wav-dir", dir.path() + "/wav", "--claude", claudeCodeProgram(),
                                         "--session-idle-seconds", QString::number(idleSeconds)});
        ASSERT_TRUE(daemon.waitForStarted());
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath); }, 5000)) << daemonOutput().toStdString();
    }

    // The stand-in's part of the conversation. Side requests of the command
    // line (titles and the like) lack the voice-mode prompt.
    FakeModelServer::Turn script(const QJsonObject& request)
    {
        const QString body = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
        if (!body.contains("VOICE MODE AKTIV"))
            return {QStringLiteral("Sitzung"), {}, {}};
        if (saidLines(request).contains("Was stand in der Datei?")) {
            // Only a resumed conversation still holds what the Read tool returned.
            return {body.contains(secret) ? QStringLiteral("[FERTIG] ") + secret : QStringLiteral("[FEHLER] Welche Datei?"), {}, {}};
        }
        if (saidLines(request).contains("Ja"))
            return {QStringLiteral("[FERTIG] Die Zahl steht in der Datei."), {}, {}};
        const QList<QJsonObject> results = FakeModelServer::lastToolResults(request);
        if (!results.isEmpty()) {
            toolResults << FakeModelServer::toolResultText(results.first());
            if (body.contains("Bau das Projekt"))
                return {QStringLiteral("[FERTIG] Gebaut."), {}, {}};
            return {QStringLiteral("[FRAGE] ") + question + QStringLiteral(" Optionen: Ja, Nein"), {}, {}};
        }
        if (body.contains("Lies notes.txt"))
            return {QStringLiteral("Ich lese die Datei."), QStringLiteral("Read"), {{"file_path", repo + "/notes.txt"}}};
        if (body.contains("Bau das Projekt"))
            return {{}, QStringLiteral("Bash"), {{"command", "./build.sh"}, {"description", "Baut das Projekt"}}};
        return {QStringLiteral("[FEHLER] Unerwartete Anfrage"), {}, {}};
    }

    QString startSession(const QString& prompt)
    {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        const int code = ClaudeStartCommand::run({"--repo", repo, prompt}, {socketPath, 10000}, SocketPeerCredentials(), outStream, errStream);
        outStream.flush();
        errStream.flush();
        EXPECT_EQ(code, 0) << err.toStdString();
        return out.trimmed();
    }

    std::optional<ClaudeSessionInfo> session(const QString& id) const
    {
        for (const ClaudeSessionInfo& info : client->sessions()) {
            if (info.id == id)
                return info;
        }
        return std::nullopt;
    }
    QString status(const QString& id) const
    {
        const auto info = session(id);
        return info ? info->status : QString();
    }
    bool modelHeard(const QString& line) const
    {
        for (const QJsonObject& request : model.messageRequests()) {
            if (saidLines(request).contains(line))
                return true;
        }
        return false;
    }
    QList<LogEntryInfo> logsOf(const QString& level) const
    {
        QList<LogEntryInfo> found;
        for (const LogEntryInfo& entry : client->logEntries()) {
            if (entry.level == level)
                found << entry;
        }
        return found;
    }
    // The daemon's log and what the stand-in was asked, for a failure message.
    QString daemonOutput()
    {
        output += QString::fromUtf8(daemon.readAll());
        QString asked;
        for (const QJsonObject& request : model.messageRequests())
            asked += "\n[model was asked] " + FakeModelServer::lastUserText(request).left(300);
        return output + asked;
    }

    int idleSeconds = 600;
    LogCapture log;
    QTemporaryDir dir;
    QString home, repo, socketPath, output;
    FakeModelServer model;
    QStringList toolResults;
    QProcess daemon;
    FakeClock clock;
    QtProcessRunner processes;
    LinuxUnixSocketClient sockets;
    TempSettings temp;
    std::unique_ptr<AppSettings> settings;
    FakeTerminalAutomation terminal;
    FakeSpeechRecognizerFactory recognizers;
    std::unique_ptr<DaemonClient> client;
    std::unique_ptr<ClaudeConversation> conversation;
    std::unique_ptr<TerminalSessionController> terminalSession;
    std::unique_ptr<VoiceInputController> voiceInput;
};

TEST_F(ClaudeCodeSessions, ReadsAFileAsksAndFinishesAfterTheSpokenAnswer)
{
    QList<QString> statuses;  // every status the app saw for the session, in order
    QString id;
    QObject::connect(client.get(), &DaemonClient::sessionsChanged, [&] {
        const QString now = status(id);
        if (!now.isEmpty() && (statuses.isEmpty() || statuses.last() != now))
            statuses << now;
    });
    id = startSession("Lies notes.txt und frag mich dann.");
    ASSERT_FALSE(id.isEmpty());

    ASSERT_TRUE(waitFor([&] { return conversation->conversationState().kind == AppConversationState::Kind::waitingForInput; },
                        modelWaitMs))
        << daemonOutput().toStdString();
    EXPECT_EQ(conversation->conversationState().question, question);
    EXPECT_EQ(conversation->conversationState().options, (QStringList{"Ja", "Nein"}));
    EXPECT_EQ(statuses.value(0), "running");
    EXPECT_EQ(status(id), "running");  // waiting for the answer

    // The real Read tool ran on the file the stand-in named.
    ASSERT_EQ(toolResults.size(), 1);
    EXPECT_TRUE(toolResults[0].contains(secret)) << toolResults[0].toStdString();
    const QList<LogEntryInfo> tools = logsOf("TOOL");
    ASSERT_EQ(tools.size(), 1);
    EXPECT_TRUE(tools[0].message.startsWith("Tool: Read")) << tools[0].message.toStdString();
    ASSERT_TRUE(tools[0].metadata.has_value());
    EXPECT_EQ(tools[0].metadata->value("file_path"), repo + "/notes.txt");
    EXPECT_EQ(session(id)->toolUsage.value("Read"), 1);
    QStringList said;
    for (const LogEntryInfo& entry : logsOf("INFO")) {
        EXPECT_EQ(entry.sessionId.value_or(""), id);
        said << entry.message;
    }
    EXPECT_TRUE(said.contains("Ich lese die Datei.")) << said.join(" | ").toStdString();
    EXPECT_TRUE(said.contains("[FRAGE] " + question + " Optionen: Ja, Nein")) << said.join(" | ").toStdString();

    voiceInput->sendVoiceInput("Ja");
    ASSERT_TRUE(waitFor([&] { return modelHeard("Ja"); }, modelWaitMs)) << daemonOutput().toStdString();
    ASSERT_TRUE(waitFor([&] { return status(id) == "completed"; }, modelWaitMs)) << daemonOutput().toStdString();
    EXPECT_EQ(conversation->conversationState(), AppConversationState::completed("Die Zahl steht in der Datei."));
    EXPECT_TRUE(session(id)->completedAt.has_value());
    EXPECT_EQ(statuses.first(), "running");
    EXPECT_EQ(statuses.last(), "completed");
    EXPECT_TRUE(logsOf("ERROR").isEmpty());
}

TEST_F(ClaudeCodeSessions, StoppingALongRunningSessionLeavesNoProcess)
{
    const QString id = startSession("Bau das Projekt.");
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(waitFor([&] { return session(id) && session(id)->pid.has_value(); })) << daemonOutput().toStdString();
    const qint64 group = *session(id)->pid;
    // Busy with the build the stand-in asked for.
    QList<qint64> build;
    ASSERT_TRUE(waitFor([&] { return !(build = processesRunning(repo, "build.sh")).isEmpty(); }, modelWaitMs))
        << daemonOutput().toStdString();
    EXPECT_EQ(status(id), "running");

    client->stopSession(id);
    ASSERT_TRUE(waitFor([&] { return status(id) == "stopped"; })) << daemonOutput().toStdString();
    EXPECT_TRUE(session(id)->completedAt.has_value());
    // Ended by SIGTERM or, after the grace period, SIGKILL.
    ASSERT_TRUE(waitFor([&] { return groupMembers(group).isEmpty(); }, 10000))
        << "still running in the group: " << groupMembers(group).size();
    EXPECT_FALSE(processAlive(group));
    for (const qint64 pid : build)
        EXPECT_FALSE(processAlive(pid)) << "the build is still running: " << pid;
    // Nothing at all is left working in the project folder (the build's own children included).
    EXPECT_TRUE(processesRunning(repo, "").isEmpty());
}

class IdleClaudeCodeSessions : public ClaudeCodeSessions {
protected:
    IdleClaudeCodeSessions() { idleSeconds = 2; }
};

TEST_F(IdleClaudeCodeSessions, AnIdleSessionGivesUpItsProcessAndAnswersLaterInTheSameConversation)
{
    const QString id = startSession("Lies notes.txt und frag mich dann.");
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(waitFor([&] { return conversation->conversationState().kind == AppConversationState::Kind::waitingForInput; },
                        modelWaitMs))
        << daemonOutput().toStdString();
    ASSERT_TRUE(client->sendInput(id, "Ja"));
    ASSERT_TRUE(waitFor([&] { return status(id) == "completed"; }, modelWaitMs)) << daemonOutput().toStdString();
    const qint64 first = session(id)->pid.value_or(0);
    ASSERT_GT(first, 0);

    // The turn is over: the process goes, the record stays.
    ASSERT_TRUE(waitFor([&] { return !processAlive(first); }, 15000)) << daemonOutput().toStdString();
    EXPECT_TRUE(processesRunning(repo, "").isEmpty());
    EXPECT_EQ(status(id), "completed");

    ASSERT_TRUE(client->sendInput(id, "Was stand in der Datei?"));
    ASSERT_TRUE(waitFor([&] { return conversation->conversationState() == AppConversationState::completed(secret); }, modelWaitMs))
        << daemonOutput().toStdString();
    ASSERT_TRUE(waitFor([&] { return status(id) == "completed"; }, modelWaitMs)) << daemonOutput().toStdString();
    EXPECT_NE(session(id)->pid.value_or(first), first);
    EXPECT_TRUE(logsOf("ERROR").isEmpty());
}

} // namespace

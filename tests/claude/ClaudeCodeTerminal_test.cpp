// The real Claude Code command line in a terminal session opened on a
// private tmux server, talking to a local stand-in of its model service: a
// question with options, the spoken answer typed in, then done; what is to be
// spoken reaches a stand-in daemon on its socket.
#include "claude/ClaudeConversation.h"
#include "claude/DaemonClient.h"
#include "claude/TerminalOutputMonitor.h"
#include "claude/TerminalSessionController.h"
#include "claude/VoiceInputController.h"
#include "platform/linux/proc/QtProcessRunner.h"
#include "platform/linux/socket/LinuxUnixSocketClient.h"
#include "platform/linux/tmux/TmuxTerminalAutomation.h"
#include "tests/support/ClaudeCodeProgram.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeDaemon.h"
#include "tests/support/FakeModelServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateTmuxServer.h"
#include "tests/support/RecordingProcessRunner.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"
#include "tests/support/FakeSpeechRecognizer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString apiKey = QStringLiteral("sk-ant-parlovox-standin-0123456789abcdefghij");
const QString question = QStringLiteral("Welche Variante? 1. Schnell 2. Gründlich");

class ClaudeCodeTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(claudeCodeProgram()).isExecutable())
            GTEST_SKIP() << "Claude Code is not installed (scripts/setup-claude-code installs it): " << claudeCodeProgram().toStdString();
        home = server.folder() + "/home";
        repo = server.folder() + "/repo";
        QDir().mkpath(home);
        QDir().mkpath(repo);
        // No onboarding, trust or key dialog for this folder and key.
        const QJsonObject config{
            {"hasCompletedOnboarding", true},
            {"customApiKeyResponses", QJsonObject{{"approved", QJsonArray{apiKey.right(20)}}, {"rejected", QJsonArray{}}}},
            {"projects", QJsonObject{{repo, QJsonObject{{"hasTrustDialogAccepted", true},
                                                        {"hasCompletedProjectOnboarding", true}}}}}};
        QFile file(home + "/.claude.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
        file.close();

        model.answer = [](const QJsonObject& request) {
            const QString body = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
            if (!body.contains("VOICE MODE AKTIV"))
                return QStringLiteral("Sitzung");  // side requests (titles and the like)
            const QString said = FakeModelServer::lastUserText(request);
            if (said.contains("Schnell"))
                return QStringLiteral("Erledigt.\n[FERTIG]");
            return QStringLiteral("[FRAGE] ") + question;
        };

        // tmux gives a new pane the PATH of the client that asks for it.
        savedPath = qgetenv("PATH");
        qputenv("PATH", (QFileInfo(claudeCodeProgram()).path() + ":").toUtf8() + savedPath);
        TmuxTerminalAutomation::Options options = server.options();
        options.shell = QStringLiteral("/bin/bash");
        options.environment = {"HOME=" + home, "ANTHROPIC_BASE_URL=" + model.baseUrl(), "ANTHROPIC_API_KEY=" + apiKey,
                               "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1", "DISABLE_AUTOUPDATER=1"};
        automation = std::make_unique<TmuxTerminalAutomation>(runner, options);
        settings = temp.load();

        const QString socketPath = server.folder() + "/daemon.sock";
        daemon = std::make_unique<FakeDaemon>(socketPath);
        ASSERT_TRUE(daemon->listen());
        ClaudeServices env;
        env.paths.socketPath = socketPath;
        env.paths.dataDirectory = server.folder() + "/data";
        env.clock = &clock;
        env.processes = &daemonProcesses;
        env.sockets = &sockets;
        env.settings = settings.get();
        env.terminal = automation.get();
        client = std::make_unique<DaemonClient>(env);
        conversation = std::make_unique<ClaudeConversation>(*client, clock);
        terminalSession = std::make_unique<TerminalSessionController>(
            TerminalSessionController::Services{*automation, clock, *settings, *client, *conversation});
        voiceInput = std::make_unique<VoiceInputController>(
            VoiceInputController::Services{recognizers, {}, clock, *terminalSession, *client, *conversation});
        client->connect();
        ASSERT_TRUE(client->isConnected());
    }

    void TearDown() override
    {
        if (!savedPath.isEmpty())
            qputenv("PATH", savedPath);
    }

    // Lets real time pass while the fake clock drives the monitor's polls.
    bool drive(const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition()) {
            if (elapsed.elapsed() > timeoutMs)
                return condition();
            clock.advance(TerminalOutputMonitor::pollInterval);
            QTest::qWait(250);
        }
        return true;
    }

    QString screen()
    {
        return server.run({"capture-pane", "-p", "-t", terminalSession->terminalWindowID().value_or("%0")}).value_or("<none>");
    }
    bool claudeInFront()
    {
        const QString pane = terminalSession->terminalWindowID().value_or("%0");
        const auto name = server.run({"display-message", "-p", "-t", pane, "#{pane_current_command}"});
        if (name && name->trimmed() == "node") {
            const auto line = awaitReply([&](auto done) { automation->foregroundCommandLine(pane, done); });
            return line && line->ok() && TerminalSessionController::isClaudeCommandLine(line->text.split(QChar(0)));
        }
        return name && TerminalSessionController::isClaudeProgram(name->trimmed());
    }
    // Claude Code has drawn its banner and its input box: typed input reaches it.
    bool claudeReady()
    {
        const QString shown = screen();
        return claudeInFront() && shown.contains("Claude Code v") && shown.contains("shift+tab");
    }
    bool modelHeard(const QString& text)
    {
        for (const QJsonObject& request : model.messageRequests()) {
            if (FakeModelServer::lastUserText(request).contains(text))
                return true;
        }
        return false;
    }
    // The "text" of every "speak" command the daemon received, in order.
    QStringList spoken() const
    {
        QStringList texts;
        for (const QJsonObject& command : daemon->commands) {
            if (command.value("type") == "speak")
                texts << command.value("parameters").toObject().value("text").toString();
        }
        return texts;
    }

    LogCapture log;
    PrivateTmuxServer server;
    FakeModelServer model;
    QtProcessRunner runner;
    FakeClock clock;
    TempSettings temp;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<TmuxTerminalAutomation> automation;
    QtProcessRunner realProcesses;
    RecordingProcessRunner daemonProcesses{&realProcesses};  // never runs pkill
    LinuxUnixSocketClient sockets;
    std::unique_ptr<FakeDaemon> daemon;
    FakeSpeechRecognizerFactory recognizers;
    std::unique_ptr<DaemonClient> client;
    std::unique_ptr<ClaudeConversation> conversation;
    std::unique_ptr<TerminalSessionController> terminalSession;
    std::unique_ptr<VoiceInputController> voiceInput;
    QString home, repo;
    QByteArray savedPath;
};

TEST_F(ClaudeCodeTerminal, AQuestionIsSpokenAnsweredByVoiceAndTheEndIsSpoken)
{
    terminalSession->setTTS(true);
    terminalSession->startTerminalSession(repo);
    ASSERT_TRUE(waitFor([&] { return terminalSession->terminalWindowID().has_value(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return claudeReady(); }, 60000)) << screen().toStdString();
    clock.advance(TerminalSessionController::monitorStartDelay);
    ASSERT_TRUE(log.contains("[APP] Terminal output monitor started"));
    ASSERT_TRUE(drive([&] { return log.contains("[MONITOR] Baseline set"); }));

    voiceInput->sendVoiceInput("Bitte hilf mir");
    const QString asked = "Welche Variante?. Optionen: 1, Schnell. 2, Gründlich.";
    ASSERT_TRUE(drive([&] { return spoken().contains(asked); })) << screen().toStdString();
    EXPECT_TRUE(modelHeard("Bitte hilf mir"));
    EXPECT_EQ(conversation->lastQuestion(), "Welche Variante?");
    EXPECT_EQ(conversation->conversationState(),
              AppConversationState::waitingForInput("Welche Variante?", {"Schnell", "Gründlich"}));

    voiceInput->sendVoiceInput("Schnell");
    ASSERT_TRUE(drive([&] { return modelHeard("Schnell"); })) << screen().toStdString();
    ASSERT_TRUE(drive([&] { return spoken().contains("Fertig."); })) << screen().toStdString();

    const QStringList texts = spoken();
    EXPECT_LT(texts.indexOf(asked), texts.indexOf("Fertig.")) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.last(), "Fertig.") << texts.join(" | ").toStdString();
    EXPECT_EQ(conversation->conversationState(), AppConversationState::completed("Fertig"));
    // Spoken input went into the terminal, never to a daemon session.
    EXPECT_FALSE(daemon->commandTypes().contains("send_input"));
    QStringList said;
    for (const AppConversationEntry& entry : conversation->conversationEntries()) {
        if (entry.speaker == AppConversationEntry::Speaker::user)
            said << entry.text;
    }
    EXPECT_EQ(said, (QStringList{"Bitte hilf mir", "Schnell"}));

    terminalSession->stopTerminalSession();
    EXPECT_FALSE(terminalSession->terminalSessionActive());
    EXPECT_TRUE(log.contains("[APP] Terminal output monitor stopped"));
}

// The monitor starts while Claude Code still draws its start-up screen: nothing
// is announced before the first input, and a reply that lands whole between two
// polls is still announced, once.
TEST_F(ClaudeCodeTerminal, NothingIsAnnouncedBeforeTheFirstInputAndEachTurnIsAnnounced)
{
    terminalSession->setTTS(true);
    terminalSession->startTerminalSession(repo);
    ASSERT_TRUE(waitFor([&] { return terminalSession->terminalWindowID().has_value(); }, 10000));
    clock.advance(TerminalSessionController::monitorStartDelay);
    ASSERT_TRUE(log.contains("[APP] Terminal output monitor started"));
    ASSERT_TRUE(drive([&] { return claudeReady(); })) << screen().toStdString();
    for (int i = 0; i < 4; ++i) {  // and on while the screen stands still
        clock.advance(TerminalOutputMonitor::pollInterval);
        QTest::qWait(250);
    }
    EXPECT_TRUE(spoken().isEmpty()) << spoken().join(" | ").toStdString();
    EXPECT_FALSE(log.contains("[MONITOR] >>> Event"));

    voiceInput->sendVoiceInput("Bitte hilf mir");
    const QString asked = "Welche Variante?. Optionen: 1, Schnell. 2, Gründlich.";
    ASSERT_TRUE(drive([&] { return spoken().contains(asked); })) << screen().toStdString();
    ASSERT_EQ(conversation->lastQuestion(), "Welche Variante?");

    // The answer's whole reply is on the screen before the next poll reads it.
    voiceInput->sendVoiceInput("Schnell");
    ASSERT_TRUE(waitFor([&] { return screen().contains("Erledigt."); }, 60000)) << screen().toStdString();
    EXPECT_FALSE(conversation->lastQuestion().has_value()) << "the question has its answer";
    ASSERT_TRUE(drive([&] { return spoken().contains("Fertig."); })) << screen().toStdString();
    for (int i = 0; i < 4; ++i) {
        clock.advance(TerminalOutputMonitor::pollInterval);
        QTest::qWait(250);
    }
    EXPECT_EQ(spoken().count("Fertig."), 1) << spoken().join(" | ").toStdString();
    EXPECT_FALSE(log.contains("SKIPPED (completed already fired)"));
}

} // namespace

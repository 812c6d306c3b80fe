// The real Claude Code command line in a session on a private tmux server,
// talking to a local stand-in of its model service: a question with options,
// the spoken answer typed in, then done.
#include "claude/TerminalOutputMonitor.h"
#include "claude/TerminalSessionController.h"
#include "platform/linux/proc/QtProcessRunner.h"
#include "platform/linux/tmux/TmuxTerminalAutomation.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeModelServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateTmuxServer.h"
#include "tests/support/RecordingTerminalSessionHost.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString apiKey = QStringLiteral("sk-ant-parlovox-standin-0123456789abcdefghij");
const QString question = QStringLiteral("Welche Variante? 1. Schnell 2. Gründlich");

QString claudeProgram()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/parlovox/claude-code-"
        + QStringLiteral(CLAUDE_CODE_VERSION) + "/node_modules/.bin/claude";
}

class ClaudeCodeTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(claudeProgram()).isExecutable())
            GTEST_SKIP() << "Claude Code is not installed (scripts/setup installs it): " << claudeProgram().toStdString();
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
        qputenv("PATH", (QFileInfo(claudeProgram()).path() + ":").toUtf8() + savedPath);
        TmuxTerminalAutomation::Options options = server.options();
        options.shell = QStringLiteral("/bin/bash");
        options.environment = {"HOME=" + home, "ANTHROPIC_BASE_URL=" + model.baseUrl(), "ANTHROPIC_API_KEY=" + apiKey,
                               "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1", "DISABLE_AUTOUPDATER=1"};
        automation = std::make_unique<TmuxTerminalAutomation>(runner, options);
        settings = temp.load();
        controller = std::make_unique<TerminalSessionController>(
            TerminalSessionController::Services{*automation, clock, *settings, host}, QStringLiteral("/bin/bash"));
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
        return server.run({"capture-pane", "-p", "-t", controller->terminalWindowID().value_or("%0")}).value_or("<none>");
    }
    bool claudeInFront()
    {
        const auto name = server.run({"display-message", "-p", "-t", controller->terminalWindowID().value_or("%0"),
                                      "#{pane_current_command}"});
        return name && TerminalSessionController::isClaudeProgram(name->trimmed());
    }
    bool modelHeard(const QString& text)
    {
        for (const QJsonObject& request : model.messageRequests()) {
            if (FakeModelServer::lastUserText(request).contains(text))
                return true;
        }
        return false;
    }

    LogCapture log;
    PrivateTmuxServer server;
    FakeModelServer model;
    QtProcessRunner runner;
    FakeClock clock;
    TempSettings temp;
    std::unique_ptr<AppSettings> settings;
    RecordingTerminalSessionHost host;
    std::unique_ptr<TmuxTerminalAutomation> automation;
    std::unique_ptr<TerminalSessionController> controller;
    QString home, repo;
    QByteArray savedPath;
};

TEST_F(ClaudeCodeTerminal, AQuestionIsSpokenAnsweredByVoiceAndTheEndIsSpoken)
{
    controller->setTTS(true);
    controller->startTerminalSession(repo);
    ASSERT_TRUE(waitFor([&] { return controller->terminalWindowID().has_value(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return claudeInFront() && screen().contains(">"); }, 60000)) << screen().toStdString();
    clock.advance(TerminalSessionController::monitorStartDelay);
    ASSERT_NE(controller->terminalOutputMonitor(), nullptr);
    ASSERT_TRUE(drive([&] { return log.contains("[MONITOR] Baseline set"); }));

    controller->sendVoiceInput("Bitte hilf mir");
    const QString asked = "Welche Variante?. Optionen: 1, Schnell. 2, Gründlich.";
    ASSERT_TRUE(drive([&] { return host.spoken().contains(asked); })) << screen().toStdString();
    EXPECT_TRUE(modelHeard("Bitte hilf mir"));

    controller->sendVoiceInput("Schnell");
    ASSERT_TRUE(drive([&] { return modelHeard("Schnell"); })) << screen().toStdString();
    ASSERT_TRUE(drive([&] { return host.spoken().contains("Fertig."); })) << screen().toStdString();

    const QStringList spoken = host.spoken();
    EXPECT_LT(spoken.indexOf(asked), spoken.indexOf("Fertig.")) << spoken.join(" | ").toStdString();
    EXPECT_EQ(spoken.last(), "Fertig.") << spoken.join(" | ").toStdString();
    EXPECT_EQ(host.questions.value(0), "Welche Variante?");

    controller->stopTerminalSession();
    EXPECT_EQ(controller->terminalOutputMonitor(), nullptr);
}

} // namespace

// The typed command and the spoken text through real shells on a private tmux
// server, with a stand-in `claude` on PATH that records what reached it.
#include "claude/ClaudeConversation.h"
#include "claude/DaemonClient.h"
#include "claude/TerminalSessionController.h"
#include "platform/linux/proc/QtProcessRunner.h"
#include "platform/linux/socket/LinuxUnixSocketClient.h"
#include "platform/linux/tmux/TmuxTerminalAutomation.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateTmuxServer.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Records its folder and arguments, takes two lines of input, then ends.
// tmux names the foreground program after argv[0]: run as "claude", not "bash".
const char* standInClaude = R"(#!/bin/bash
if [ -z "$STANDIN_NAMED" ]; then STANDIN_NAMED=1 exec -a claude /bin/bash "$0" "$@"; fi
printf '%s' "$PWD" > "$RECORD.pwd.tmp" && mv "$RECORD.pwd.tmp" "$RECORD.pwd"
for a in "$@"; do printf '%s\n--\n' "$a"; done > "$RECORD.args.tmp" && mv "$RECORD.args.tmp" "$RECORD.args"
n=0
while [ $n -lt 2 ] && IFS= read -r line; do
  printf '%s\n' "$line" >> "$RECORD.input"
  n=$((n+1))
done
)";

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class TerminalShells : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        shell = QStandardPaths::findExecutable(GetParam());
        if (shell.isEmpty())
            GTEST_SKIP() << GetParam() << " is not installed";
        const QString bin = server.folder() + "/bin";
        QDir().mkpath(bin);
        QFile script(bin + "/claude");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(standInClaude);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        home = server.folder() + "/home";
        QDir().mkpath(home);
        QFile(home + "/.zshrc").open(QIODevice::WriteOnly);  // no first-run wizard
        // fish would otherwise start building completions from every man page in the background.
        QDir().mkpath(home + "/.local/share/fish/generated_completions");
        record = server.folder() + "/record";
        options = server.options();
        options.shell = shell;
        // tmux gives a new pane the PATH of the client that asks for it, not the -e value.
        savedPath = qgetenv("PATH");
        qputenv("PATH", (bin + ":").toUtf8() + savedPath);
        options.environment = {"HOME=" + home, "RECORD=" + record};
        automation = std::make_unique<TmuxTerminalAutomation>(runner, options);
        // A folder name a shell would love to misread.
        repo = server.folder() + "/team's $HOME `x` \\ \"repo\"";
        ASSERT_TRUE(QDir().mkpath(repo));
    }

    void TearDown() override
    {
        if (!savedPath.isEmpty())
            qputenv("PATH", savedPath);
    }

    QStringList recordedArguments()
    {
        if (!waitFor([&] { return QFile::exists(record + ".args"); }, 15000))
            return {};
        QStringList args = readAll(record + ".args").split("\n--\n");
        args.removeLast();
        return args;
    }

    LogCapture log;
    PrivateTmuxServer server;
    QtProcessRunner runner;
    TmuxTerminalAutomation::Options options;
    std::unique_ptr<TmuxTerminalAutomation> automation;
    QString shell, home, record, repo;
    QByteArray savedPath;
};

TEST_P(TerminalShells, ThePromptAndPathArriveExactlyAsGiven)
{
    const QString prompt = "Zeile 1\nBackslash \\ \\\\n, \"Zitat\", $HOME, ${x}, `id`, $(touch made), 'apostroph'";
    const QString command = TerminalSessionController::shellCommand(
        repo, "ID-1", prompt, TerminalSessionController::dialectOf(shell));
    std::optional<TerminalAutomation::Reply> reply;
    automation->startSession("parlovox-quoting", repo, {}, command, [&](TerminalAutomation::Reply r) { reply = r; });
    ASSERT_TRUE(waitFor([&] { return reply.has_value(); }));
    ASSERT_TRUE(reply->ok()) << reply->error.toStdString();

    EXPECT_EQ(recordedArguments(), (QStringList{"--session-id", "ID-1", "--append-system-prompt", prompt}));
    EXPECT_EQ(readAll(record + ".pwd"), repo);
    EXPECT_FALSE(QFile::exists(repo + "/made"));
}

TEST_P(TerminalShells, SpokenTextReachesClaudeLiterallyAndNeverTheShell)
{
    FakeClock clock;
    TempSettings temp;
    auto settings = temp.load();
    LinuxUnixSocketClient sockets;
    ClaudeServices services;  // no daemon: what is spoken goes nowhere
    services.clock = &clock;
    services.processes = &runner;
    services.sockets = &sockets;
    DaemonClient daemon(services);
    ClaudeConversation conversation(daemon, clock);
    TerminalSessionController controller({*automation, clock, *settings, daemon, conversation}, shell);

    controller.startTerminalSession(repo);
    ASSERT_TRUE(waitFor([&] { return controller.terminalWindowID().has_value(); }));
    const QStringList args = recordedArguments();
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args[3], TerminalSessionController::voiceModeSystemPrompt());

    const QStringList spoken{"-t x", "$(touch made)"};
    for (const QString& text : spoken)
        controller.sendVoiceInputToTerminal(text);
    ASSERT_TRUE(waitFor([&] {
        clock.advance(TerminalSessionController::enterCheckDelay);  // the look at the prompt after each input
        return readAll(record + ".input").count('\n') == 2;
    }, 15000));
    EXPECT_EQ(readAll(record + ".input"), spoken.join('\n') + '\n');

    // The stand-in has ended: the shell is in front again and must not get the words.
    ASSERT_TRUE(waitFor([&] { return server.run({"display-message", "-p", "-t", *controller.terminalWindowID(),
                                                 "#{pane_current_command}"})
                                  .value_or("claude").trimmed() != "claude"; }, 15000));
    controller.sendVoiceInputToTerminal("touch made");
    ASSERT_TRUE(waitFor([&] {
        clock.advance(TerminalSessionController::enterCheckDelay);  // behind the last input's look
        return log.contains("voice input not sent");
    }));
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(repo + "/made"));
}

INSTANTIATE_TEST_SUITE_P(Shells, TerminalShells, ::testing::Values("bash", "sh", "zsh", "fish"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace

// The typed command and the spoken text through real shells on a private tmux
// server, with a stand-in `claude` on PATH that records what reached it.
#include "claude/ClaudeConversation.h"
#include "claude/ClaudeExecutableLocator.h"
#include "claude/DaemonClient.h"
#include "claude/TerminalSessionController.h"
#include "common/ShellQuoter.h"
#include "common/TypedTextCleaner.h"
#include "platform/linux/proc/QtProcessRunner.h"
#include "platform/linux/socket/LinuxUnixSocketClient.h"
#include "platform/linux/tmux/TmuxTerminalAutomation.h"
#include "tests/support/FakeClock.h"
#include "tests/support/HostileFolderNames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateTmuxServer.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Records its PATH, folder and arguments, takes two lines of input (or
// $INPUT_LINES), then ends.
// tmux names the foreground program after argv[0]: run as "claude", not "bash".
const char* standInClaude = R"(#!/bin/bash
if [ -z "$STANDIN_NAMED" ]; then STANDIN_NAMED=1 exec -a claude /bin/bash "$0" "$@"; fi
printf '%s' "$PATH" > "$RECORD.path"
printf '%s' "$PWD" > "$RECORD.pwd.tmp" && mv "$RECORD.pwd.tmp" "$RECORD.pwd"
for a in "$@"; do printf '%s\n--\n' "$a"; done > "$RECORD.args.tmp" && mv "$RECORD.args.tmp" "$RECORD.args"
n=0
while [ $n -lt "${INPUT_LINES:-2}" ] && IFS= read -r line; do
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
        if (savedShell)
            qputenv("SHELL", *savedShell);
    }

    QStringList recordedArguments()
    {
        if (!waitFor([&] { return QFile::exists(record + ".args"); }, 15000))
            return {};
        QStringList args = readAll(record + ".args").split("\n--\n");
        args.removeLast();
        return args;
    }

    // The Claude side over this server, without a daemon (what is spoken goes nowhere).
    // findClaude unset: the lookup the application makes.
    struct ClaudeSide {
        explicit ClaudeSide(TerminalShells& test, std::function<std::optional<QString>()> findClaude = nullptr)
            : settings(temp.load())
            , services(servicesFor(test))
            , daemon(services)
            , conversation(daemon, clock)
            , controller(controllerServices(test, std::move(findClaude)))
        {
        }
        TerminalSessionController::Services controllerServices(TerminalShells& test,
                                                               std::function<std::optional<QString>()> findClaude)
        {
            TerminalSessionController::Services s{*test.automation, clock, *settings, daemon, conversation};
            if (findClaude)
                s.findClaude = std::move(findClaude);
            return s;
        }
        bool saidLine(const QString& text) const
        {
            for (const AppConversationEntry& entry : conversation.conversationEntries())
                if (entry.text == text)
                    return true;
            return false;
        }
        ClaudeServices servicesFor(TerminalShells& test)
        {
            ClaudeServices s;
            s.clock = &clock;
            s.processes = &test.runner;
            s.sockets = &sockets;
            return s;
        }

        FakeClock clock;
        TempSettings temp;
        std::unique_ptr<AppSettings> settings;
        LinuxUnixSocketClient sockets;
        ClaudeServices services;
        DaemonClient daemon;
        ClaudeConversation conversation;
        TerminalSessionController controller;
    };

    // No file named "pwned" in the folder, its parent or the server's folder: no command ran.
    bool markerAppeared(const QString& folder) const
    {
        for (const QString& dir : {folder, QFileInfo(folder).path(), server.folder(), home})
            if (QFile::exists(dir + "/pwned"))
                return true;
        return false;
    }

    LogCapture log;
    PrivateTmuxServer server;
    QtProcessRunner runner;
    TmuxTerminalAutomation::Options options;
    std::unique_ptr<TmuxTerminalAutomation> automation;
    QString shell, home, record, repo;
    QByteArray savedPath;
    std::optional<QByteArray> savedShell;
};

TEST_P(TerminalShells, ThePromptAndPathArriveExactlyAsGiven)
{
    const QString prompt = "Zeile 1\nBackslash \\ \\\\n, \"Zitat\", $HOME, ${x}, `id`, $(touch made), 'apostroph'";
    const auto command = [&](const QString& program) -> std::optional<QString> {
        const auto dialect = ShellQuoter::dialectOf(program);
        return dialect ? TerminalSessionController::shellCommand(repo, server.folder() + "/bin/claude", "ID-1", prompt, *dialect)
                       : std::nullopt;
    };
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
    ClaudeSide claude(*this);
    TerminalSessionController& controller = claude.controller;
    FakeClock& clock = claude.clock;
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

// Folder names and spoken texts built to break out of quotes or to act as keys.
TEST_P(TerminalShells, HostileFolderNamesReachTheShellExactlyOrAreRefused)
{
    ClaudeSide claude(*this);
    for (const HostileFolderName& c : hostileFolderNames) {
        const QString folder = server.folder() + "/repos/" + QString::fromUtf16(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile::remove(record + ".pwd");
        const auto sessionBefore = claude.controller.terminalSessionId();
        claude.controller.startTerminalSession(folder);
        const QString shown = TypedTextCleaner::visible(folder);
        if (c.typed) {
            ASSERT_TRUE(waitFor([&] { return QFile::exists(record + ".pwd"); }, 15000)) << shown.toStdString();
            EXPECT_EQ(readAll(record + ".pwd"), folder) << shown.toStdString();
        } else {
            EXPECT_EQ(claude.controller.terminalSessionId(), sessionBefore) << shown.toStdString();
            EXPECT_TRUE(log.contains("[APP] Folder name cannot be typed into a shell safely, terminal session not started: "
                                     + shown));
        }
        QTest::qWait(200);
        EXPECT_FALSE(markerAppeared(folder)) << shown.toStdString();
    }
}

TEST_P(TerminalShells, SpokenTextsAreCleanedBeforeTheyReachClaude)
{
    const QStringList spoken{
        "eins\nzwei\r\ndrei",
        QString::fromUtf16(u"weg\u0015bleibt"),
        QString::fromUtf16(u"halt\u0003 weiter\u001b[201~"),
        QString::fromUtf16(u"rechts\u202Elinks null\u200Bbreite"),
        "$(touch pwned); `touch pwned` x\\' \"q\" # ende\r",
    };
    const QStringList arrived{
        "eins zwei drei",
        "wegbleibt",
        "halt weiter[201~",
        "rechtslinks nullbreite",
        "$(touch pwned); `touch pwned` x\\' \"q\" # ende ",
    };
    options.environment << QStringLiteral("INPUT_LINES=%1").arg(spoken.size());
    automation = std::make_unique<TmuxTerminalAutomation>(runner, options);
    ClaudeSide claude(*this);
    claude.controller.startTerminalSession(repo);
    ASSERT_TRUE(waitFor([&] { return claude.controller.terminalWindowID().has_value(); }));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(record + ".args"); }, 15000));

    for (const QString& text : spoken)
        claude.controller.sendVoiceInputToTerminal(text);
    ASSERT_TRUE(waitFor([&] {
        claude.clock.advance(TerminalSessionController::enterCheckDelay);
        return readAll(record + ".input").count('\n') >= arrived.size();
    }, 20000)) << readAll(record + ".input").toStdString();
    EXPECT_EQ(readAll(record + ".input"), arrived.join('\n') + '\n');
    EXPECT_TRUE(log.contains("[APP] Voice input cleaned: 2 line break(s) made spaces, 0 control or format character(s) removed"));
    QTest::qWait(300);
    EXPECT_FALSE(markerAppeared(repo));
}

// The pane runs the user's login shell, whose profile sets a PATH without the
// per-user folder Claude Code is installed in.
TEST_P(TerminalShells, ClaudeStartsByItsFullPathWhenTheLoginShellResetsPath)
{
    const QString userBin = home + "/.local/bin";
    ASSERT_TRUE(QDir().mkpath(userBin));
    ASSERT_TRUE(QFile::rename(server.folder() + "/bin/claude", userBin + "/claude"));
    const QString resetPath = "PATH=/usr/bin:/bin; export PATH\n";
    for (const QString& profile : {".profile", ".bash_profile", ".zprofile"}) {
        QFile file(home + "/" + profile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(resetPath.toUtf8());
    }
    ASSERT_TRUE(QDir().mkpath(home + "/.config/fish"));
    QFile fishConfig(home + "/.config/fish/config.fish");
    ASSERT_TRUE(fishConfig.open(QIODevice::WriteOnly));
    fishConfig.write("set -gx PATH /usr/bin /bin\n");
    fishConfig.close();
    // fish reads its configuration below XDG_CONFIG_HOME when that is set (the desktop session sets it).
    options.environment << "XDG_CONFIG_HOME=" + home + "/.config";
    // No shell named: tmux starts its default shell, $SHELL when the server starts, as a login shell.
    savedShell = qgetenv("SHELL");
    qputenv("SHELL", shell.toUtf8());
    options.shell.clear();
    automation = std::make_unique<TmuxTerminalAutomation>(runner, options);
    // This application's PATH (no claude in it now), then the per-user folders.
    ClaudeSide claude(*this, [&] { return ClaudeExecutableLocator::locate({{server.folder() + "/bin"}, home}); });

    claude.controller.startTerminalSession(repo);
    ASSERT_TRUE(waitFor([&] { return claude.controller.terminalWindowID().has_value(); }));
    EXPECT_TRUE(log.contains("[APP] Claude Code found at " + userBin + "/claude"));
    const QStringList args = recordedArguments();
    ASSERT_EQ(args.size(), 4) << server.run({"capture-pane", "-p", "-t", *claude.controller.terminalWindowID()})
                                     .value_or("<no pane>").toStdString();
    EXPECT_EQ(args[3], TerminalSessionController::voiceModeSystemPrompt());
    EXPECT_EQ(readAll(record + ".pwd"), repo);
    EXPECT_EQ(readAll(record + ".path"), "/usr/bin:/bin");  // the profile did reset PATH
}

TEST_P(TerminalShells, WithoutClaudeCodeNoTmuxSessionIsCreated)
{
    ClaudeSide claude(*this, [&] {
        return ClaudeExecutableLocator::locate({{server.folder() + "/empty"}, server.folder() + "/nobody"});
    });
    claude.controller.startTerminalSession(repo);
    EXPECT_TRUE(claude.saidLine(ClaudeExecutableLocator::notFoundHint()));
    EXPECT_FALSE(claude.controller.terminalSessionActive());
    EXPECT_FALSE(log.contains("[APP] Starting terminal session"));
    EXPECT_FALSE(server.run({"list-sessions"}).has_value());
}

// TRENNEN lets go of the session; Claude Code goes on working in it, and the
// transcript names the command that comes back to it while it runs.
TEST_P(TerminalShells, DisconnectingNamesTheAttachCommandOfTheRunningSession)
{
    ClaudeSide claude(*this);
    claude.controller.startTerminalSession(repo);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(record + ".args"); }, 15000));
    const QString name = TerminalSessionController::sessionName(*claude.controller.terminalSessionId());
    claude.controller.stopTerminalSession();
    const QString attach = "Claude Code läuft weiter in der tmux-Sitzung " + name + " – zurück mit: tmux attach -t " + name;
    ASSERT_TRUE(waitFor([&] { return claude.saidLine(attach); }));
    EXPECT_TRUE(server.run({"has-session", "-t", "=" + name}).has_value());

    // A session that has ended by the time of TRENNEN is not offered.
    QFile::remove(record + ".args");
    claude.controller.startTerminalSession(repo);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(record + ".args"); }, 15000));
    const QString second = TerminalSessionController::sessionName(*claude.controller.terminalSessionId());
    ASSERT_TRUE(server.run({"kill-session", "-t", "=" + second}).has_value());
    claude.controller.stopTerminalSession();
    ASSERT_TRUE(waitFor([&] { return log.contains("[APP] Terminal session " + second + " has ended"); }));
    EXPECT_FALSE(claude.saidLine("Claude Code läuft weiter in der tmux-Sitzung " + second + " – zurück mit: tmux attach -t " + second));
}

INSTANTIATE_TEST_SUITE_P(Shells, TerminalShells, ::testing::Values("bash", "sh", "zsh", "fish"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace

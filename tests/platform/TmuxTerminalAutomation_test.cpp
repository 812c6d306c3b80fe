#include "platform/linux/proc/QtProcessRunner.h"
#include "platform/linux/tmux/TmuxTerminalAutomation.h"
#include "tests/support/PrivateTmuxServer.h"
#include "tests/support/TableTests.h"
#include "tests/support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Reply = TerminalAutomation::Reply;

// The same command for any shell.
TerminalAutomation::CommandForShell always(const QString& command)
{
    return [command](const QString&) { return std::optional<QString>(command); };
}

class TmuxAutomationTest : public ::testing::Test {
protected:
    TmuxAutomationTest()
    {
        options = server.options();
        options.shell = QStringLiteral("/bin/sh");
        options.environment = {QStringLiteral("PS1=$ "), QStringLiteral("HOME=") + server.folder()};
    }

    TmuxTerminalAutomation& automation()
    {
        if (!automation_)
            automation_ = std::make_unique<TmuxTerminalAutomation>(runner, options);
        return *automation_;
    }

    QString start(const QString& name, const QString& directory, const QString& command,
                  const QStringList& environment = {})
    {
        const auto reply = awaitReply([&](auto done) { automation().startSession(name, directory, environment, always(command), done); });
        EXPECT_TRUE(reply && reply->ok()) << (reply ? reply->error.toStdString() : "no reply");
        return reply ? reply->text : QString();
    }

    // Waits until the pane shows text containing needle; gives the last read.
    QString waitForText(const std::optional<QString>& target, const QString& needle)
    {
        QString last;
        waitFor([&] {
            const auto reply = awaitReply([&](auto done) { automation().readContents(target, done); });
            if (reply && reply->ok())
                last = reply->text;
            return last.contains(needle);
        }, 10000);
        return last;
    }

    QString foreground(const QString& pane)
    {
        const auto reply = awaitReply([&](auto done) { automation().foregroundProgram(pane, done); });
        return reply && reply->ok() ? reply->text : QStringLiteral("<failed>");
    }

    PrivateTmuxServer server;
    QtProcessRunner runner;
    TmuxTerminalAutomation::Options options;
    std::unique_ptr<TmuxTerminalAutomation> automation_;
};

TEST_F(TmuxAutomationTest, StartsTheShellInTheFolderTypesTheCommandAndTheShellStays)
{
    QDir(server.folder()).mkdir("team's repo");
    const QString folder = server.folder() + "/team's repo";
    const QString pane = start("parlovox-ABCDEF12", folder, "echo \"in:$(pwd) $GREETING\"", {"GREETING=hallo"});

    EXPECT_TRUE(QRegularExpression("^%\\d+$").match(pane).hasMatch()) << pane.toStdString();
    EXPECT_TRUE(server.run({"has-session", "-t", "=parlovox-ABCDEF12"}).has_value());
    const QString text = waitForText(pane, "in:" + folder + " hallo");
    EXPECT_TRUE(text.contains("in:" + folder + " hallo")) << text.toStdString();
    // The command was typed into the shell, which is still there afterwards.
    EXPECT_EQ(foreground(pane), "sh");
}

TEST_F(TmuxAutomationTest, TypedTextArrivesLiterallyAndIsNeverRun)
{
    const QString received = server.folder() + "/received.txt";
    const QString pane = start("parlovox-11111111", server.folder(), "cat > received.txt");
    ASSERT_TRUE(waitFor([&] { return foreground(pane) == "cat"; }, 10000));

    const QStringList spoken{"-t x", "$(touch f)", "`touch g`; touch h", "Sag \"hallo\" \\ 'du'", "Enter"};
    for (const QString& text : spoken) {
        const auto reply = awaitReply([&](auto done) { automation().typeLine(pane, text, done); });
        ASSERT_TRUE(reply && reply->ok()) << text.toStdString() << (reply ? reply->error.toStdString() : "");
    }
    QFile file(received);
    ASSERT_TRUE(waitFor([&] {
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).count('\n') == spoken.size()
            || (file.close(), false);
    }, 10000));
    file.seek(0);
    EXPECT_EQ(QString::fromUtf8(file.readAll()), spoken.join('\n') + '\n');
    for (const char* made : {"f", "g", "h"})
        EXPECT_FALSE(QFile::exists(server.folder() + "/" + made)) << made;
}

TEST_F(TmuxAutomationTest, WithoutATargetTheMostRecentlyActiveSessionOfOursIsRead)
{
    start("parlovox-AAAAAAAA", server.folder(), "echo first-session");
    waitForText(std::nullopt, "first-session");
    // A session that is not ours is never chosen, however recent.
    ASSERT_TRUE(server.run({"new-session", "-d", "-s", "other", "--", "/bin/sh"}).has_value());
    // session_activity has a resolution of one second.
    QTest::qWait(1100);
    start("parlovox-BBBBBBBB", server.folder(), "echo second-session");

    const QString text = waitForText(std::nullopt, "second-session");
    EXPECT_TRUE(text.contains("second-session"));
    EXPECT_FALSE(text.contains("first-session"));
}

TEST_F(TmuxAutomationTest, AGoneTargetOrServerIsTheSilentMissingCase)
{
    const QString pane = start("parlovox-CCCCCCCC", server.folder(), "echo hi");
    auto read = [&](const std::optional<QString>& target) {
        return awaitReply([&](auto done) { automation().readContents(target, done); });
    };
    auto unknown = read(QStringLiteral("%9999"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, Reply::Status::targetMissing) << unknown->error.toStdString();

    ASSERT_TRUE(server.run({"kill-session", "-t", "=parlovox-CCCCCCCC"}).has_value());
    for (const std::optional<QString>& target : {std::optional<QString>(pane), std::optional<QString>()}) {
        const auto gone = read(target);
        ASSERT_TRUE(gone);
        EXPECT_EQ(gone->status, Reply::Status::targetMissing) << gone->error.toStdString();
    }
}

TEST_F(TmuxAutomationTest, AMissingTmuxProgramIsALaunchFailure)
{
    options.tmux = QStringLiteral("/nonexistent/tmux");
    const auto reply = awaitReply([&](auto done) { automation().readContents(QStringLiteral("%1"), done); });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, Reply::Status::launchFailed);
    EXPECT_FALSE(reply->error.isEmpty());
}

TEST_F(TmuxAutomationTest, TheWindowAttachesATerminalToTheNewSession)
{
    // A stand-in terminal emulator that records how it was called.
    const QString fake = server.folder() + "/fake-terminal";
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    options.terminals = {{"/nonexistent/terminal", {"-e"}}, {fake, {"-e"}}};

    const auto reply = awaitReply([&](auto done) {
        automation().startSession("parlovox-DDDDDDDD", server.folder(), {}, always("true"), done);
    });
    ASSERT_TRUE(reply && reply->ok());
    EXPECT_TRUE(reply->attachCommand.isEmpty()) << reply->attachCommand.toStdString();
    QFile args(fake + ".args");
    ASSERT_TRUE(waitFor([&] { return args.exists() && args.size() > 0; }));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList expected = QStringList{"-e", "tmux"} + server.serverArguments()
        + QStringList{"attach-session", "-t", "=parlovox-DDDDDDDD"};
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts), expected);
}

TEST_F(TmuxAutomationTest, WithoutAnyTerminalTheAnswerTellsHowToAttach)
{
    options.terminals = {{"/nonexistent/terminal", {"-e"}}};
    const auto reply = awaitReply([&](auto done) {
        automation().startSession("parlovox-EEEEEEEE", server.folder(), {}, always("true"), done);
    });
    ASSERT_TRUE(reply && reply->ok()) << (reply ? reply->error.toStdString() : "no reply");
    EXPECT_EQ(reply->attachCommand, "tmux attach -t parlovox-EEEEEEEE");
    EXPECT_TRUE(server.run({"has-session", "-t", "=parlovox-EEEEEEEE"}).has_value());
}

TEST_F(TmuxAutomationTest, TheCommandIsMadeForTheProgramThePaneRuns)
{
    QStringList asked;
    const auto reply = awaitReply([&](auto done) {
        automation().startSession("parlovox-12345678", server.folder(), {}, [&](const QString& program) {
            asked << program;
            return std::optional<QString>(QStringLiteral("true"));
        }, done);
    });
    ASSERT_TRUE(reply && reply->ok()) << (reply ? reply->error.toStdString() : "no reply");
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), "sh");
}

TEST_F(TmuxAutomationTest, WithoutACommandForItsProgramTheSessionIsClosed)
{
    options.timeout = std::chrono::milliseconds(1000);
    const auto reply = awaitReply([&](auto done) {
        automation().startSession("parlovox-87654321", server.folder(), {},
                                  [](const QString&) { return std::optional<QString>(); }, done);
    });
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->ok());
    EXPECT_EQ(reply->error, "the session runs sh, into which the command cannot be typed");
    EXPECT_TRUE(waitFor([&] { return !server.run({"has-session", "-t", "=parlovox-87654321"}).has_value(); }));
}

TEST_F(TmuxAutomationTest, TheForegroundCommandLineIsThatOfTheProgramTheShellRuns)
{
    const QString pane = start("parlovox-FFFFFFFF", server.folder(), "exec sleep 29.5");
    ASSERT_TRUE(waitFor([&] { return foreground(pane) == "sleep"; }, 10000));
    const auto reply = awaitReply([&](auto done) { automation().foregroundCommandLine(pane, done); });
    ASSERT_TRUE(reply && reply->ok()) << (reply ? reply->error.toStdString() : "no reply");
    EXPECT_EQ(reply->text.split(QChar(0)), (QStringList{"sleep", "29.5"}));

    const auto gone = awaitReply([&](auto done) { automation().foregroundCommandLine(QStringLiteral("%9999"), done); });
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, Reply::Status::targetMissing) << gone->error.toStdString();
}

struct ProcCase {
    std::string name;
    QByteArray shellStat;  // /proc/100/stat
    std::optional<QString> expected;
};

class ForegroundFromProc : public ::testing::TestWithParam<ProcCase> {};

TEST_P(ForegroundFromProc, FollowsTheTerminalsForegroundGroup)
{
    QTemporaryDir proc;
    auto write = [&](const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(proc.path() + path).path());
        QFile file(proc.path() + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    write("/100/stat", GetParam().shellStat);
    write("/100/cmdline", QByteArray("-sh\0", 4));
    write("/200/cmdline", QByteArray("node\0/usr/bin/claude\0--x\0", 25));
    EXPECT_EQ(TmuxTerminalAutomation::foregroundCommandLineOf(100, proc.path()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForegroundFromProc,
    ::testing::Values(
        ProcCase{"the shell itself", "100 (sh) S 1 100 100 34816 100 4194304 0", QStringLiteral("-sh")},
        ProcCase{"a program started by it", "100 (sh) S 1 100 100 34816 200 4194304 0",
                 QString::fromUtf8("node\0/usr/bin/claude\0--x", 24)},
        ProcCase{"parentheses and spaces in the name", "100 (a) b (c) S 1 100 100 34816 200 4194304 0",
                 QString::fromUtf8("node\0/usr/bin/claude\0--x", 24)},
        ProcCase{"no terminal", "100 (sh) S 1 100 100 0 -1 4194304 0", std::nullopt},
        ProcCase{"group already gone", "100 (sh) S 1 100 100 34816 300 4194304 0", std::nullopt},
        ProcCase{"cut short", "100 (sh) S 1", std::nullopt}),
    CaseName());

struct PaddingCase {
    std::string name;
    QString captured;
    QString expected;
};

class TrailingPadding : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(TrailingPadding, BlankLinesBelowTheOutputAreNotContent)
{
    EXPECT_EQ(TmuxTerminalAutomation::withoutTrailingBlankLines(GetParam().captured), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrailingPadding,
    ::testing::Values(
        PaddingCase{"padding", "$ ls\na b\n\n\n   \n", "$ ls\na b"},
        PaddingCase{"inner blank lines stay", "one\n\n  \ntwo\n", "one\n\n  \ntwo"},
        PaddingCase{"trailing blanks of the last line stay", "x  \n", "x  "},
        PaddingCase{"only padding", "\n \n\n", ""},
        PaddingCase{"empty", "", ""}),
    CaseName());

} // namespace

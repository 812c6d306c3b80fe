#include "tests/support/HostileFolderNames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TableTests.h"
#include "tests/support/WaitFor.h"
#include "tests/workspaces/DesktopFixture.h"
#include "workspaces/TerminalContextDetector.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TerminalContextDesktop : public DesktopFixture {
protected:
    qint64 shellOf(qint64 terminalPid)
    {
        const QList<qint64> children = processes.children(terminalPid);
        return children.isEmpty() ? 0 : children.first();
    }
};

TEST_F(TerminalContextDesktop, CdLineReachesTheFrontTerminalsShell)
{
    Scene scene;
    ASSERT_TRUE(startScene(scene));
    QTemporaryDir parent;
    // Quotes, a space and a character the US keyboard map has no key for.
    const QString target = parent.path() + QStringLiteral("/it's \"the\" target ä");
    ASSERT_TRUE(QDir().mkpath(target));

    ASSERT_TRUE(windowSystem->activate(scene.plain.id, nullptr));
    ASSERT_TRUE(waitFor([&] { return windowSystem->activeWindow() == scene.plain.id; }));

    TerminalContextDetector detector(*services);
    LogCapture log;
    std::optional<bool> restored;
    detector.restoreWorkingDirectory(target, [&](bool ok) { restored = ok; });
    ASSERT_TRUE(waitFor([&] { return restored.has_value(); }));
    EXPECT_TRUE(*restored);

    const qint64 plainShell = shellOf(scene.plainPid);
    EXPECT_TRUE(waitFor([&] { return processes.workingDirectory(plainShell) == target; }))
        << processes.workingDirectory(plainShell).value_or(QStringLiteral("?")).toStdString();
    // The other terminal keeps its folder.
    EXPECT_EQ(processes.workingDirectory(shellOf(scene.oddPid)), scene.oddDir);
    EXPECT_TRUE(log.contains(QStringLiteral("  ✅ Working directory restored")));
}

TEST_F(TerminalContextDesktop, NothingIsTypedWhileAProgramHoldsTheTerminal)
{
    Scene scene;
    ASSERT_TRUE(startScene(scene));
    ASSERT_TRUE(windowSystem->activate(scene.plain.id, nullptr));
    ASSERT_TRUE(waitFor([&] { return windowSystem->activeWindow() == scene.plain.id; }));
    const qint64 shell = shellOf(scene.plainPid);
    // cat reads whatever is typed next, as an editor or a remote shell would.
    ASSERT_TRUE(keystrokes->typeText(QStringLiteral("cat\n"), nullptr));
    ASSERT_TRUE(waitFor([&] {
        const auto groups = processes.groups(shell);
        return groups && groups->terminalForegroundGroup != groups->processGroup;
    }));

    TerminalContextDetector detector(*services);
    LogCapture log;
    std::optional<bool> restored;
    detector.restoreWorkingDirectory(QDir::tempPath(), [&](bool ok) { restored = ok; });
    ASSERT_TRUE(waitFor([&] { return restored.has_value(); }));
    EXPECT_FALSE(*restored);
    EXPECT_TRUE(log.contains(QStringLiteral("  ⚠️ The terminal runs cat, not its shell; nothing typed")));
}

struct ShellCase {
    std::string name;
    QStringList command;  // run in the xterm, without the user's start files
};

class HostileFolders : public DesktopFixture, public ::testing::WithParamInterface<ShellCase> {};

// Each folder either becomes the shell's folder exactly or is refused; no
// command ever runs (no file "pwned" appears anywhere below the base folder).
TEST_P(HostileFolders, ReachTheShellExactlyOrAreRefused)
{
    const QString program = GetParam().command.first();
    if (QStandardPaths::findExecutable(program).isEmpty())
        GTEST_SKIP() << program.toStdString() << " is not installed";
    QTemporaryDir base;
    const qint64 terminal = start(QStringLiteral("xterm"), QStringList{QStringLiteral("-e")} + GetParam().command, base.path());
    const auto window = waitForWindowOfPid(terminal);
    ASSERT_TRUE(window);
    qint64 shell = 0;
    ASSERT_TRUE(waitFor([&] {
        for (const qint64 child : processes.children(terminal))
            if (processes.name(child) == program)
                shell = child;
        return shell != 0;
    }));
    ASSERT_TRUE(windowSystem->activate(window->id, nullptr));
    ASSERT_TRUE(waitFor([&] { return windowSystem->activeWindow() == window->id; }));

    TerminalContextDetector detector(*services);
    for (const HostileFolderName& c : hostileFolderNames) {
        const QString folder = base.path() + QLatin1Char('/') + QString::fromUtf16(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const std::optional<QString> before = processes.workingDirectory(shell);
        LogCapture log;
        std::optional<bool> restored;
        detector.restoreWorkingDirectory(folder, [&](bool ok) { restored = ok; });
        ASSERT_TRUE(waitFor([&] { return restored.has_value(); }));
        EXPECT_EQ(*restored, c.typed) << log.text().toStdString();
        if (c.typed) {
            EXPECT_TRUE(waitFor([&] { return processes.workingDirectory(shell) == folder; }))
                << processes.workingDirectory(shell).value_or(QStringLiteral("?")).toStdString();
        } else {
            EXPECT_TRUE(log.contains(QStringLiteral("  ⚠️ The directory cannot be typed into a shell")));
            QTest::qWait(300);
            EXPECT_EQ(processes.workingDirectory(shell), before);
        }
    }
    QTest::qWait(500);
    QDirIterator files(base.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        EXPECT_NE(QFileInfo(files.next()).fileName(), QStringLiteral("pwned")) << files.filePath().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shells, HostileFolders,
    ::testing::Values(ShellCase{"bash", {"bash", "--norc", "--noprofile"}}, ShellCase{"zsh", {"zsh", "-f"}},
                      ShellCase{"fish", {"fish", "--no-config", "--private"}}),
    CaseName());

TEST_F(TerminalContextDesktop, PermissionNeedsATerminalWindow)
{
    TerminalContextDetector detector(*services);
    LogCapture log;
    EXPECT_FALSE(detector.checkTerminalPermission());
    EXPECT_TRUE(log.contains(QStringLiteral("🔐 Terminal permission check: ❌ no terminal window open")));

    const qint64 pid = start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("bash"), QStringLiteral("--norc")});
    ASSERT_TRUE(waitForWindowOfPid(pid));
    EXPECT_TRUE(detector.checkTerminalPermission());
    EXPECT_TRUE(detector.requestTerminalAutomationPermission());
}

TEST_F(TerminalContextDesktop, WithoutTerminalTheRestoreFailsAndTypesNothing)
{
    TerminalContextDetector detector(*services);
    LogCapture log;
    std::optional<bool> restored;
    detector.restoreWorkingDirectory(QStringLiteral("/tmp"), [&](bool ok) { restored = ok; });
    ASSERT_TRUE(restored.has_value());
    EXPECT_FALSE(*restored);
    EXPECT_TRUE(log.contains(QStringLiteral("  ❌ Failed to restore working directory")));
}

} // namespace

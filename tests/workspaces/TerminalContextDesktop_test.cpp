#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"
#include "tests/workspaces/DesktopFixture.h"
#include "workspaces/TerminalContextDetector.h"

#include <QDir>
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

#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"
#include "tests/workspaces/DesktopFixture.h"
#include "workspaces/AppLauncher.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The real launcher, counting what it is asked to start and ending it afterwards.
class CountingLauncher final : public ApplicationLauncher {
public:
    explicit CountingLauncher(ApplicationLauncher& inner) : inner_(inner) {}
    ~CountingLauncher() override
    {
        for (qint64 pid : pids)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    }

    std::optional<DesktopEntry> findById(const QString& id) override { return inner_.findById(id); }
    std::optional<DesktopEntry> findByName(const QString& name) override { return inner_.findByName(name); }
    std::optional<DesktopEntry> findForWindow(const QString& a, const QString& c, const QString& i) override
    {
        return inner_.findForWindow(a, c, i);
    }
    std::optional<QString> findExecutable(const QString& name) override { return inner_.findExecutable(name); }
    Launch launchEntry(const QString& id) override { return record(inner_.launchEntry(id)); }
    Launch launchExecutable(const QString& path) override { return record(inner_.launchExecutable(path)); }

    int launches = 0;
    QList<qint64> pids;

private:
    Launch record(Launch launch)
    {
        ++launches;
        if (launch.pid > 0)
            pids.append(launch.pid);
        return launch;
    }
    ApplicationLauncher& inner_;
};

WindowInfo savedWindow(const QString& appName, std::optional<QString> identifier)
{
    WindowInfo w;
    w.appName = appName;
    w.bundleIdentifier = std::move(identifier);
    w.windowTitle = QStringLiteral("Untitled");
    return w;
}

class AppLauncherDesktop : public DesktopFixture {
protected:
    void SetUp() override
    {
        DesktopFixture::SetUp();
        if (IsSkipped())
            return;
        counting = std::make_unique<CountingLauncher>(launcher);
        services.emplace(WorkspaceServices{*windowSystem, screens, *counting, processes, *keystrokes, clock});
    }
    void TearDown() override
    {
        counting.reset();
        DesktopFixture::TearDown();
    }

    // Launches the apps of windows on the real clock and waits for the end.
    AppLauncher::ReadyApplications launchAll(AppLauncher& appLauncher, const WindowList& windows)
    {
        std::optional<AppLauncher::ReadyApplications> ready;
        appLauncher.launchApps(windows, [&](AppLauncher::ReadyApplications r) { ready = r; });
        EXPECT_TRUE(waitFor([&] { return ready.has_value(); }, 15000));
        return ready.value_or(AppLauncher::ReadyApplications{});
    }

    std::unique_ptr<CountingLauncher> counting;
};

TEST_F(AppLauncherDesktop, MissingApplicationIsLaunchedFromItsEntryAndWaitedFor)
{
    AppLauncher appLauncher(*services, QCoreApplication::applicationPid());
    LogCapture log;
    const auto ready = launchAll(appLauncher, {savedWindow(QStringLiteral("Test Clock"),
                                                           QStringLiteral("parlovox-test-clock.desktop"))});
    EXPECT_TRUE(ready.contains(QStringLiteral("parlovox-test-clock.desktop")));
    EXPECT_TRUE(waitForWindowNamed(QStringLiteral("launchedclock")));
    EXPECT_EQ(counting->launches, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("  📍 App URL: ") + applicationsDir()
                             + QStringLiteral("/parlovox-test-clock.desktop")));
    EXPECT_TRUE(log.contains(QStringLiteral("  ✅ App is ready")));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Launched 1/1 app(s)")));

    // Now it runs: a second pass launches nothing.
    launchAll(appLauncher, {savedWindow(QStringLiteral("Test Clock"), QStringLiteral("parlovox-test-clock.desktop"))});
    EXPECT_EQ(counting->launches, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("  ✅ Test Clock is already running")));
}

TEST_F(AppLauncherDesktop, ApplicationWhoseWindowComesFromAnotherProcessIsRecognisedByClass)
{
    AppLauncher appLauncher(*services, QCoreApplication::applicationPid());
    LogCapture log;
    // Found by its entry's Name, as for a saved window without identifier.
    const auto ready = launchAll(appLauncher, {savedWindow(QStringLiteral("Single Clock"), std::nullopt)});
    const auto window = waitForWindowNamed(QStringLiteral("singleclock"));
    ASSERT_TRUE(window);
    ASSERT_EQ(counting->pids.size(), 1);
    EXPECT_NE(window->pid, counting->pids.first());
    EXPECT_TRUE(ready.contains(QStringLiteral("Single Clock")));
    EXPECT_TRUE(log.contains(QStringLiteral("  ✅ App is ready")));
    EXPECT_FALSE(log.contains(QStringLiteral("Timeout")));
}

TEST_F(AppLauncherDesktop, FourthLaunchOfOneKeyIsRefusedWithoutLaunching)
{
    AppLauncher appLauncher(*services, QCoreApplication::applicationPid());
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        const auto result = appLauncher.launchApp(QStringLiteral("Silent App"), QStringLiteral("parlovox-test-silent.desktop"), true);
        EXPECT_TRUE(result.application) << i;
    }
    const auto fourth = appLauncher.launchApp(QStringLiteral("Silent App"), QStringLiteral("parlovox-test-silent.desktop"), true);
    ASSERT_TRUE(fourth.error);
    EXPECT_EQ(fourth.error->kind, AppLaunchError::Kind::maxAttemptsReached);
    EXPECT_EQ(fourth.error->description(), QStringLiteral("Maximum launch attempts reached for this application."));
    EXPECT_EQ(counting->launches, 3);
    EXPECT_TRUE(log.contains(QStringLiteral("  ❌ Max launch attempts reached for Silent App")));
}

TEST_F(AppLauncherDesktop, ApplicationThatNeverShowsAWindowTimesOutJustAfterTenSeconds)
{
    FakeClock fake;
    const WorkspaceServices faked{*windowSystem, screens, *counting, processes, *keystrokes, fake};
    AppLauncher appLauncher(faked, QCoreApplication::applicationPid());
    LogCapture log;
    const auto launched = appLauncher.launchApp(QStringLiteral("Silent App"), QStringLiteral("parlovox-test-silent.desktop"), true);
    ASSERT_TRUE(launched.application);
    EXPECT_GT(launched.application->pid, 0);

    std::optional<std::optional<AppLaunchError>> outcome;
    appLauncher.waitForAppReady(*launched.application, AppLauncher::launchTimeout,
                                [&](std::optional<AppLaunchError> error) { outcome = error; });
    fake.advance(std::chrono::milliseconds(10000));
    EXPECT_FALSE(outcome) << "gave up at 10 s, not after";
    fake.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(*outcome);
    EXPECT_EQ((*outcome)->kind, AppLaunchError::Kind::launchTimeout);
    EXPECT_TRUE(log.contains(QStringLiteral("  ⚠️ Timeout waiting for app to launch")));
}

TEST_F(AppLauncherDesktop, UnknownApplicationIsNotFound)
{
    AppLauncher appLauncher(*services, QCoreApplication::applicationPid());
    LogCapture log;
    const auto byId = appLauncher.launchApp(QStringLiteral("Gone"), QStringLiteral("parlovox-no-such.desktop"), true);
    ASSERT_TRUE(byId.error);
    EXPECT_EQ(byId.error->kind, AppLaunchError::Kind::appNotFound);
    const auto byName = appLauncher.launchApp(QStringLiteral("Parlovox No Such Program"), std::nullopt, true);
    ASSERT_TRUE(byName.error);
    EXPECT_EQ(byName.error->kind, AppLaunchError::Kind::appNotFound);
    EXPECT_EQ(counting->launches, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("  ❌ Could not find app with bundle ID: parlovox-no-such.desktop")));
    EXPECT_TRUE(log.contains(QStringLiteral("  ❌ Could not find app: Parlovox No Such Program")));
}

} // namespace

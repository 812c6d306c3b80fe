#include "workspaces/AppLauncher.h"

#include "platform/ApplicationLauncher.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/WindowSystem.h"

namespace {

QString keyOf(const WindowInfo& window)
{
    return window.bundleIdentifier.value_or(window.appName);
}

} // namespace

AppLauncher::AppLauncher(const WorkspaceServices& services, qint64 ownPid)
    : windowSystem_(services.windowSystem)
    , launcher_(services.applicationLauncher)
    , clock_(services.clock)
    , applications_(services.windowSystem, services.applicationLauncher, ownPid)
{
}

AppLauncher::~AppLauncher() = default;

QSet<quint64> AppLauncher::currentWindowIds()
{
    QSet<quint64> ids;
    for (const SystemWindow& window : windowSystem_.managedWindows())
        ids.insert(window.id);
    return ids;
}

void AppLauncher::launchApps(const WindowList& windows, std::function<void(ReadyApplications)> done)
{
    // The first window of each key stands for its group.
    QList<WindowInfo> groups;
    QSet<QString> seen;
    for (const WindowInfo& window : windows) {
        if (!seen.contains(keyOf(window))) {
            seen.insert(keyOf(window));
            groups.append(window);
        }
    }
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🚀 Launching %1 app(s)...").arg(groups.size());
    launchGroup(groups, 0, groups.size(), std::make_shared<ReadyApplications>(), std::move(done));
}

void AppLauncher::launchGroup(QList<WindowInfo> groups, qsizetype next, qsizetype groupCount,
                              std::shared_ptr<ReadyApplications> ready, std::function<void(ReadyApplications)> done)
{
    if (next >= groups.size()) {
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Launched %1/%2 app(s)").arg(ready->size()).arg(groupCount);
        done(*ready);
        return;
    }
    const WindowInfo window = groups.at(next);
    const QString key = keyOf(window);
    auto proceed = [this, groups, next, groupCount, ready, done]() {
        launchGroup(groups, next + 1, groupCount, ready, done);
    };

    for (const RunningApplication& app : applications_.runningApplications()) {
        const bool sameIdentifier = window.bundleIdentifier && app.identifier == window.bundleIdentifier;
        if (sameIdentifier || app.name == window.appName) {
            qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ✅ %1 is already running").arg(window.appName);
            ready->insert(key, app);
            return proceed();
        }
    }

    const LaunchResult launch = launchApp(window.appName, window.bundleIdentifier, true);
    if (!launch.application) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ Failed to launch %1: %2").arg(window.appName, launch.error->description());
        return proceed();
    }
    RunningApplication started;
    started.name = launch.application->name;
    started.identifier = launch.application->identifier;
    started.pid = launch.application->pid;
    ready->insert(key, started);
    waitForAppReady(*launch.application, launchTimeout,
                    [name = window.appName, proceed](std::optional<AppLaunchError> error) {
                        if (error)
                            qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ Failed to launch %1: %2").arg(name, error->description());
                        proceed();
                    });
}

AppLauncher::LaunchResult AppLauncher::launchApp(const QString& name, const std::optional<QString>& identifier,
                                                 bool forceNewInstance)
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🚀 Launching app: ") + name;
    const QString key = identifier.value_or(name);
    if (launchAttempts_.value(key) >= maxLaunchAttempts) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ❌ Max launch attempts reached for ") + name;
        return {std::nullopt, AppLaunchError::maxAttemptsReached()};
    }
    launchAttempts_[key] += 1;

    const QSet<quint64> before = currentWindowIds();
    if (identifier)
        return launchByIdentifier(name, *identifier, forceNewInstance, before);
    for (const RunningApplication& app : applications_.runningApplications()) {
        if (app.name == name && app.identifier)
            return launchByIdentifier(name, *app.identifier, forceNewInstance, before);
    }
    if (const auto entry = launcher_.findByName(name))
        return launchByIdentifier(name, entry->id, forceNewInstance, before);
    return launchByName(name, before);
}

AppLauncher::LaunchResult AppLauncher::launchByIdentifier(const QString& name, const QString& identifier,
                                                          bool forceNewInstance, const QSet<quint64>& windowsBefore)
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  📦 Launching by bundle ID: ") + identifier;
    const auto entry = launcher_.findById(identifier);
    if (!entry) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ❌ Could not find app with bundle ID: ") + identifier;
        return {std::nullopt, AppLaunchError::appNotFound()};
    }
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  📍 App URL: ") + entry->filePath;
    // A desktop entry always runs its command anew; whether that opens a new
    // instance is the application's choice.
    if (forceNewInstance)
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  🔄 Attempting to create new instance");
    const ApplicationLauncher::Launch launch = launcher_.launchEntry(entry->id);
    LaunchedApplication application{name, entry->id, launch.pid,
                                    entry->startupWMClass.isEmpty() ? entry->name : entry->startupWMClass,
                                    windowsBefore};
    return finish(std::move(application), launch.error, launch.started);
}

AppLauncher::LaunchResult AppLauncher::launchByName(const QString& name, const QSet<quint64>& windowsBefore)
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  🔍 Launching by app name: ") + name;
    // Window classes are capitalised ("XClock") where the program is not ("xclock").
    std::optional<QString> path = launcher_.findExecutable(name);
    if (!path)
        path = launcher_.findExecutable(name.toLower());
    if (!path) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ❌ Could not find app: ") + name;
        return {std::nullopt, AppLaunchError::appNotFound()};
    }
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  📍 Found app at: ") + *path;
    const ApplicationLauncher::Launch launch = launcher_.launchExecutable(*path);
    return finish(LaunchedApplication{name, std::nullopt, launch.pid, name, windowsBefore}, launch.error,
                  launch.started);
}

AppLauncher::LaunchResult AppLauncher::finish(LaunchedApplication application, const QString& launchError,
                                              bool started)
{
    if (started) {
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ✅ App launched successfully (PID: %1)").arg(application.pid);
        return {std::move(application), std::nullopt};
    }
    if (!launchError.isEmpty()) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ❌ Launch failed: ") + launchError;
        return {std::nullopt, AppLaunchError::launchFailed(launchError)};
    }
    qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ❌ Launch failed with unknown error");
    return {std::nullopt, AppLaunchError::launchFailed()};
}

bool AppLauncher::isFinishedLaunching(const LaunchedApplication& application)
{
    QList<SystemWindow> fresh;
    for (const SystemWindow& window : windowSystem_.managedWindows()) {
        if (!application.windowsBefore.contains(window.id))
            fresh.append(window);
    }
    for (const SystemWindow& window : fresh) {
        if (application.pid > 0 && window.pid == application.pid)
            return true;
        if (window.className.compare(application.windowClass, Qt::CaseInsensitive) == 0
            || window.instanceName.compare(application.windowClass, Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const RunningApplication& app : applications_.group(fresh)) {
        if (application.identifier ? app.identifier == application.identifier : app.name == application.name)
            return true;
    }
    return false;
}

void AppLauncher::waitForAppReady(const LaunchedApplication& application, std::chrono::milliseconds timeout,
                                  std::function<void(std::optional<AppLaunchError>)> done)
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ⏳ Waiting for app to be ready...");
    poll(application, clock_.steadyNow(), timeout, std::move(done));
}

void AppLauncher::poll(LaunchedApplication application, std::chrono::steady_clock::time_point start,
                       std::chrono::milliseconds timeout, std::function<void(std::optional<AppLaunchError>)> done)
{
    if (isFinishedLaunching(application)) {
        timer_ = clock_.singleShot(settleDelay, [done = std::move(done)] {
            qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ✅ App is ready");
            done(std::nullopt);
        });
        return;
    }
    if (clock_.steadyNow() - start > timeout) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ Timeout waiting for app to launch");
        done(AppLaunchError::launchTimeout());
        return;
    }
    timer_ = clock_.singleShot(pollInterval, [this, application = std::move(application), start, timeout,
                                              done = std::move(done)]() mutable {
        poll(std::move(application), start, timeout, std::move(done));
    });
}

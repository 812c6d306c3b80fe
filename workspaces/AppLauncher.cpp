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

// The launches of one launchApps call, group by group.
struct AppLauncher::Batch {
    struct Group {
        WindowInfo first;  // stands for the group
        int saved = 0;     // windows saved under its key
    };
    QList<Group> groups;
    qsizetype next = 0;
    int missing = 0;   // of the current group, when its first look was taken
    int launched = 0;  // launches for the current group
    ReadyApplications ready;
    std::function<void(ReadyApplications)> done;
};

void AppLauncher::launchApps(const WindowList& windows, std::function<void(ReadyApplications)> done)
{
    auto batch = std::make_shared<Batch>();
    batch->done = std::move(done);
    QStringList keys;
    for (const WindowInfo& window : windows) {
        const qsizetype at = keys.indexOf(keyOf(window));
        if (at >= 0) {
            ++batch->groups[at].saved;
            continue;
        }
        keys.append(keyOf(window));
        batch->groups.append({window, 1});
    }
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🚀 Launching %1 app(s)...").arg(batch->groups.size());
    launchGroup(batch);
}

void AppLauncher::nextGroup(std::shared_ptr<Batch> batch)
{
    ++batch->next;
    batch->launched = 0;
    launchGroup(std::move(batch));
}

void AppLauncher::launchGroup(std::shared_ptr<Batch> batch)
{
    if (batch->next >= batch->groups.size()) {
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Launched %1/%2 app(s)").arg(batch->ready.size()).arg(batch->groups.size());
        const auto done = std::move(batch->done);
        done(batch->ready);
        return;
    }
    const Batch::Group group = batch->groups.at(batch->next);
    const WindowInfo& window = group.first;
    const QString key = keyOf(window);

    // Programs that run one process per window show as several applications of one name.
    int live = 0;
    for (const RunningApplication& app : applications_.runningApplications()) {
        const bool sameIdentifier = window.bundleIdentifier && app.identifier == window.bundleIdentifier;
        if (sameIdentifier || app.name == window.appName) {
            if (!batch->ready.contains(key))
                batch->ready.insert(key, app);
            live += static_cast<int>(app.windows.size());
        }
    }
    if (batch->launched == 0) {
        batch->missing = group.saved - live;
        if (live > 0 && batch->missing <= 0)
            qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ✅ %1 is already running").arg(window.appName);
        else if (live > 0)
            qCInfo(lcWorkspaces).noquote() << QStringLiteral("  🔄 %1 shows %2 of %3 saved window(s); opening %4 more")
                                                  .arg(window.appName).arg(live).arg(group.saved).arg(batch->missing);
    }
    // Bounded by the windows missing at first: an application that answers a
    // launch by raising its window is not started again and again.
    if (live >= group.saved || batch->launched >= batch->missing)
        return nextGroup(batch);

    ++batch->launched;
    const LaunchResult launch = launchApp(window.appName, window.bundleIdentifier, true);
    if (!launch.application) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ Failed to launch %1: %2").arg(window.appName, launch.error->description());
        return nextGroup(batch);
    }
    if (!batch->ready.contains(key)) {
        RunningApplication started;
        started.name = launch.application->name;
        started.identifier = launch.application->identifier;
        started.pid = launch.application->pid;
        batch->ready.insert(key, started);
    }
    waitForAppReady(*launch.application, launchTimeout,
                    [this, batch, key, name = window.appName](std::optional<AppLaunchError> error) {
                        if (error) {
                            qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ Failed to launch %1: %2").arg(name, error->description());
                            return nextGroup(batch);
                        }
                        launchAttempts_[key] -= 1;
                        launchGroup(batch);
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

#include "workspaces/WindowRestorer.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/WindowSystem.h"
#include "workspaces/MonitorMatcher.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

#include <cmath>

// The state of one restore while it waits between windows.
struct WindowRestorer::Run {
    WorkspaceConfiguration workspace;
    Done done;
    AppLauncher::ReadyApplications ready;

    // Phase 2: saved windows grouped by application name, in order of first appearance.
    QList<QList<WindowInfo>> groups;
    qsizetype group = 0;
    qsizetype window = 0;
    QList<std::optional<quint64>> picked;  // live window per saved window of the current group
    int restoredInGroup = 0;
    int restoredTotal = 0;
    QList<QList<std::optional<quint64>>> placed;  // per group: the live window each saved one got

    // Phase 3: the windows with a context to restore (and the live window each
    // got), and the count restored.
    QList<std::pair<WindowInfo, std::optional<quint64>>> contexts;
    qsizetype context = 0;
    int restoredContexts = 0;
    QStringList missing;
};

namespace {

QList<QList<WindowInfo>> groupByAppName(const WindowList& windows)
{
    QList<QList<WindowInfo>> groups;
    QStringList names;
    for (const WindowInfo& window : windows) {
        const qsizetype at = names.indexOf(window.appName);
        if (at < 0) {
            names.append(window.appName);
            groups.append({window});
        } else {
            groups[at].append(window);
        }
    }
    return groups;
}

} // namespace

WindowRestorer::WindowRestorer(const WorkspaceServices& services, qint64 ownPid)
    : windowSystem_(services.windowSystem)
    , clock_(services.clock)
    , applications_(services.windowSystem, services.applicationLauncher, ownPid)
    , appLauncher_(services, ownPid)
    , terminalContextDetector_(services)
{
}

WindowRestorer::~WindowRestorer() = default;

void WindowRestorer::restoreWithScaling(const WorkspaceConfiguration& workspace, const MonitorList& currentMonitors,
                                        double matchScore, Done done)
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🔄 Restoring workspace with scaling...");
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  📊 Match score: ") + QString::asprintf("%.1f%%", matchScore * 100);
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  📐 Scaling windows to fit current monitor setup");
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🚀 Phase 1: Launching apps...");
    appLauncher_.launchApps(workspace.windows, [this, workspace, currentMonitors, done = std::move(done)](
                                                   AppLauncher::ReadyApplications ready) mutable {
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Phase 1 complete: %1 app(s) ready").arg(ready.size());
        const MonitorMatcher matcher;
        const QMap<qint64, qint64> displayMap = matcher.mapDisplays(workspace.monitors, currentMonitors);
        WorkspaceConfiguration scaled = workspace;
        for (WindowInfo& window : scaled.windows)
            window = matcher.scaleWindow(window, workspace.monitors, currentMonitors, displayMap);
        restore(scaled, std::move(done));
    });
}

void WindowRestorer::restore(const WorkspaceConfiguration& workspace, Done done)
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🔄 Restoring workspace: ") + workspace.name;
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  📊 %1 windows to restore").arg(workspace.windows.size());
    if (!windowSystem_.hasWindowManager()) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("❌ Accessibility permission not granted");
        done(WorkspaceError::accessibilityPermissionDenied());
        return;
    }

    summary_ = {};
    auto run = std::make_shared<Run>();
    run->workspace = workspace;
    run->done = std::move(done);
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🚀 Phase 1: Launching apps...");
    appLauncher_.launchApps(workspace.windows, [this, run](AppLauncher::ReadyApplications ready) {
        run->ready = std::move(ready);
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Phase 1 complete: %1 app(s) ready").arg(run->ready.size());
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("🪟 Phase 2: Restoring window positions...");
        run->groups = groupByAppName(run->workspace.windows);
        run->group = 0;
        restoreGroup(run);
    });
}

void WindowRestorer::restoreGroup(std::shared_ptr<Run> run)
{
    if (run->group >= run->groups.size())
        return finishPhase2(run);
    const QList<WindowInfo>& saved = run->groups.at(run->group);
    const WindowInfo& first = saved.first();
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  🔧 Restoring %1 window(s) for %2...").arg(saved.size()).arg(first.appName);
    run->window = 0;
    run->restoredInGroup = 0;
    QList<SystemWindow> live;

    // Identifiers match only when both sides have one: applications without a
    // desktop entry would otherwise all match each other. Programs that run one
    // process per window (xterm) show as several applications of one name, so
    // the windows of all of them are candidates.
    bool found = false;
    for (const RunningApplication& app : applications_.runningApplications()) {
        const bool sameIdentifier = first.bundleIdentifier && app.identifier == first.bundleIdentifier;
        if (app.name == first.appName || sameIdentifier) {
            live += app.windows;
            found = true;
        }
    }
    if (!found)
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("    ⚠️ App not running: ") + first.appName;
    run->picked = pickWindows(saved, live);
    restoreWindow(run);
}

QList<std::optional<quint64>> WindowRestorer::pickWindows(const QList<WindowInfo>& saved,
                                                          const QList<SystemWindow>& live)
{
    const auto savedFolder = [](const WindowInfo& window) {
        if (!window.context || window.context->type != ContextType::terminal)
            return QString();
        return window.context->data.value(QStringLiteral("workingDirectory"));
    };
    // Terminals that stayed open are known by the folder their shell is in.
    QHash<quint64, QString> folders;
    if (std::any_of(saved.begin(), saved.end(), [&](const WindowInfo& w) { return !savedFolder(w).isEmpty(); })) {
        for (const SystemWindow& window : live) {
            if (const auto folder = terminalContextDetector_.currentDirectory(window))
                folders.insert(window.id, *folder);
        }
    }
    const std::function<bool(const WindowInfo&, const SystemWindow&)> passes[] = {
        [&](const WindowInfo& s, const SystemWindow& w) {
            return !savedFolder(s).isEmpty() && folders.value(w.id) == savedFolder(s) && w.title == s.windowTitle;
        },
        [&](const WindowInfo& s, const SystemWindow& w) { return !savedFolder(s).isEmpty() && folders.value(w.id) == savedFolder(s); },
        [](const WindowInfo& s, const SystemWindow& w) { return w.title == s.windowTitle; },
        [](const WindowInfo&, const SystemWindow&) { return true; },
    };
    QList<std::optional<quint64>> picked(saved.size());
    QSet<quint64> taken;
    for (const auto& fits : passes) {
        for (qsizetype i = 0; i < saved.size(); ++i) {
            if (picked[i])
                continue;
            for (const SystemWindow& window : live) {
                if (!taken.contains(window.id) && fits(saved[i], window)) {
                    picked[i] = window.id;
                    taken.insert(window.id);
                    break;
                }
            }
        }
    }
    return picked;
}

void WindowRestorer::restoreWindow(std::shared_ptr<Run> run)
{
    const QList<WindowInfo>& saved = run->groups.at(run->group);
    if (run->window >= saved.size()) {
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("    ✅ Restored %1/%2 window(s)").arg(run->restoredInGroup).arg(saved.size());
        if (run->restoredInGroup < saved.size())
            run->missing.append(saved.first().appName);
        run->restoredTotal += run->restoredInGroup;
        run->placed.append(run->picked);
        ++run->group;
        return restoreGroup(run);
    }
    const qsizetype index = run->window++;
    const WindowInfo& window = saved.at(index);
    const std::optional<quint64> live = run->picked.value(index);
    // A saved window without a live one of its own is not restored: no other
    // window is moved twice.
    if (!live)
        return restoreWindow(run);
    applyFrame(window, *live);
    ++run->restoredInGroup;
    timer_ = clock_.singleShot(windowDelay, [this, run] { restoreWindow(run); });
}

void WindowRestorer::applyFrame(const WindowInfo& saved, quint64 window)
{
    QString error;
    // Back to its desktop first: the frame then applies where the window lives.
    if (saved.spaceId) {
        const auto live = windowSystem_.window(window);
        if (live && live->desktop != saved.spaceId && !windowSystem_.moveToDesktop(window, *saved.spaceId, &error))
            qCWarning(lcWorkspaces).noquote() << QStringLiteral("      ⚠️ Failed to move window to desktop %1: %2").arg(*saved.spaceId).arg(saved.windowTitle);
    }
    const QPoint position(static_cast<int>(std::lround(saved.frame.x())), static_cast<int>(std::lround(saved.frame.y())));
    if (!windowSystem_.setPosition(window, position, &error))
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("      ⚠️ Failed to set position for window: ") + saved.windowTitle;
    const QSize size(static_cast<int>(std::lround(saved.frame.width())),
                     static_cast<int>(std::lround(saved.frame.height())));
    if (!windowSystem_.setSize(window, size, &error))
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("      ⚠️ Failed to set size for window: ") + saved.windowTitle;
}

void WindowRestorer::finishPhase2(std::shared_ptr<Run> run)
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Workspace restored: %1/%2 windows")
                  .arg(run->restoredTotal)
                  .arg(run->workspace.windows.size());
    if (!run->missing.isEmpty())
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("⚠️ Not every saved window came back for: ") + run->missing.join(QStringLiteral(", "));

    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🔄 Phase 3: Restoring app context...");
    run->contexts.clear();
    for (qsizetype g = 0; g < run->groups.size(); ++g) {
        const QList<WindowInfo>& group = run->groups.at(g);
        const WindowInfo& first = group.first();
        if (!run->ready.contains(first.bundleIdentifier.value_or(first.appName)))
            continue;
        for (qsizetype i = 0; i < group.size(); ++i) {
            if (group.at(i).context)
                run->contexts.append({group.at(i), run->placed.value(g).value(i)});
        }
    }
    run->context = 0;
    restoreContext(run);
}

void WindowRestorer::restoreContext(std::shared_ptr<Run> run)
{
    if (run->context >= run->contexts.size()) {
        if (run->restoredContexts > 0)
            qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ✅ Restored context for %1 window(s)").arg(run->restoredContexts);
        else
            qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ℹ️ No context to restore");
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Phase 3 complete");
        summary_.windowsRestored = run->restoredTotal;
        summary_.windowsSaved = static_cast<int>(run->workspace.windows.size());
        summary_.foldersRestored = run->restoredContexts;
        summary_.foldersSaved = 0;
        for (const WindowInfo& window : run->workspace.windows) {
            if (window.context && window.context->type == ContextType::terminal
                && !window.context->data.value(QStringLiteral("workingDirectory")).isEmpty())
                ++summary_.foldersSaved;
        }
        summary_.missingApplications = run->missing;
        Done done = std::move(run->done);
        done(std::nullopt);
        return;
    }
    const auto& [saved, window] = run->contexts.at(run->context++);
    const AppContext& context = *saved.context;
    const QString directory = context.data.value(QStringLiteral("workingDirectory"));
    switch (context.type) {
    case ContextType::terminal:
        if (!directory.isEmpty()) {
            qCInfo(lcWorkspaces).noquote() << QStringLiteral("  🔄 Restoring Terminal working directory: ") + directory;
            // Only into the window restored for it: another window's shell is not this one.
            if (!window) {
                qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ No window came back for %1; its folder is not restored").arg(saved.windowTitle);
                break;
            }
            terminalContextDetector_.restoreWorkingDirectory(directory, *window, [this, run](bool restored) {
                if (restored)
                    ++run->restoredContexts;
                restoreContext(run);
            });
            return;
        }
        break;
    case ContextType::browser:
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ℹ️ Browser context restoration not yet implemented");
        break;
    case ContextType::document:
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ℹ️ Document context restoration not yet implemented");
        break;
    case ContextType::unknown:
        break;
    }
    restoreContext(run);
}

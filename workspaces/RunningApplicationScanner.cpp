#include "workspaces/RunningApplicationScanner.h"

#include "platform/ApplicationLauncher.h"

#include <algorithm>

RunningApplicationScanner::RunningApplicationScanner(WindowSystem& windowSystem, ApplicationLauncher& launcher,
                                                     qint64 ownPid)
    : windowSystem_(windowSystem)
    , launcher_(launcher)
    , ownPid_(ownPid)
{
}

QList<RunningApplication> RunningApplicationScanner::runningApplications()
{
    return group(windowSystem_.managedWindows());
}

QList<RunningApplication> RunningApplicationScanner::group(const QList<SystemWindow>& windows)
{
    QList<RunningApplication> apps;
    for (const SystemWindow& window : windows) {
        if (ownPid_ > 0 && window.pid == ownPid_)
            continue;
        auto it = std::find_if(apps.begin(), apps.end(), [&](const RunningApplication& app) {
            return app.pid == window.pid && app.className == window.className
                && app.instanceName == window.instanceName;
        });
        if (it == apps.end()) {
            RunningApplication app;
            app.pid = window.pid;
            app.className = window.className;
            app.instanceName = window.instanceName;
            if (auto entry = launcher_.findForWindow(window.applicationId, window.className, window.instanceName)) {
                app.name = entry->name;
                app.identifier = entry->id;
            } else {
                app.name = !window.className.isEmpty() ? window.className : window.instanceName;
            }
            if (app.name.isEmpty())
                app.name = QStringLiteral("Unknown");
            apps.append(app);
            it = apps.end() - 1;
        }
        it->windows.append(window);
    }
    return apps;
}

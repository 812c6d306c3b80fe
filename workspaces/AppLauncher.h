#pragma once

#include "workspaces/AppLaunchError.h"
#include "workspaces/RunningApplicationScanner.h"
#include "workspaces/WindowInfo.h"
#include "workspaces/WorkspaceServices.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Timer;

// Starts the applications of a workspace that are not running, and starts them
// again while they show fewer windows than were saved (xterm and xclock run one
// process per window): by desktop-file id, else by a desktop entry of that name,
// else by an executable on PATH; and waits until each launch shows a new window.
class AppLauncher {
public:
    static constexpr int maxLaunchAttempts = 3;
    static constexpr std::chrono::milliseconds launchTimeout{10000};
    static constexpr std::chrono::milliseconds pollInterval{100};
    static constexpr std::chrono::milliseconds settleDelay{500};

    // An application this launcher started, and how to recognise its windows:
    // by the process it started, or by window class, since single-instance and
    // D-Bus-activated applications show their windows from another process.
    struct LaunchedApplication {
        QString name;
        std::optional<QString> identifier;
        qint64 pid = 0;
        QString windowClass;       // StartupWMClass, else the name
        QSet<quint64> windowsBefore;
    };

    struct LaunchResult {
        std::optional<LaunchedApplication> application;
        std::optional<AppLaunchError> error;
    };

    // Application key -> running application.
    using ReadyApplications = QMap<QString, RunningApplication>;

    AppLauncher(const WorkspaceServices& services, qint64 ownPid);
    ~AppLauncher();

    // Makes sure every application of the windows runs with as many windows as
    // were saved, one launch per missing window; done gets those that run.
    void launchApps(const WindowList& windows, std::function<void(ReadyApplications)> done);
    LaunchResult launchApp(const QString& name, const std::optional<QString>& identifier, bool forceNewInstance);
    // Polls until the application has a new window, then lets it settle.
    void waitForAppReady(const LaunchedApplication& application, std::chrono::milliseconds timeout,
                         std::function<void(std::optional<AppLaunchError>)> done);

    bool isFinishedLaunching(const LaunchedApplication& application);
    int launchAttempts(const QString& key) const { return launchAttempts_.value(key); }

private:
    LaunchResult launchByIdentifier(const QString& name, const QString& identifier, bool forceNewInstance,
                                    const QSet<quint64>& windowsBefore);
    LaunchResult launchByName(const QString& name, const QSet<quint64>& windowsBefore);
    LaunchResult finish(LaunchedApplication application, const QString& launchError, bool started);
    struct Batch;
    void launchGroup(std::shared_ptr<Batch> batch);
    void nextGroup(std::shared_ptr<Batch> batch);
    void poll(LaunchedApplication application, std::chrono::steady_clock::time_point start,
              std::chrono::milliseconds timeout, std::function<void(std::optional<AppLaunchError>)> done);
    QSet<quint64> currentWindowIds();

    WindowSystem& windowSystem_;
    ApplicationLauncher& launcher_;
    Clock& clock_;
    RunningApplicationScanner applications_;
    // Launches that did not show a window, per key; never reset while the program
    // runs. A launch whose window came up is given back, so a terminal opened
    // anew on every restore is not refused after its third window.
    QHash<QString, int> launchAttempts_;
    std::unique_ptr<Timer> timer_;
};

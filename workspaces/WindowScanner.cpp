#include "workspaces/WindowScanner.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ScreenSource.h"

#include <QUuid>

#include <cmath>

WindowScanner::WindowScanner(const WorkspaceServices& services, qint64 ownPid)
    : windowSystem_(services.windowSystem)
    , screens_(services.screens)
    , clock_(services.clock)
    , applications_(services.windowSystem, services.applicationLauncher, ownPid)
    , spaceDetector_(services.windowSystem)
    , terminalContextDetector_(services)
{
}

qint64 WindowScanner::screenIndexFor(const QRectF& frame, const MonitorList& monitors)
{
    qint64 best = 0;
    double bestArea = 0.0;
    for (const MonitorInfo& monitor : monitors) {
        const QRectF overlap = frame.intersected(monitor.frame);
        const double area = overlap.isValid() ? overlap.width() * overlap.height() : 0.0;
        if (area > bestArea) {
            bestArea = area;
            best = monitor.index;
        }
    }
    return best;
}

std::optional<quint64> WindowScanner::findWindowNumber(const QList<WindowListEntry>& onScreen,
                                                       const QString& ownerName, const QRectF& frame)
{
    const auto close = [](double a, double b) { return std::abs(a - b) < windowNumberTolerance; };
    for (const WindowListEntry& entry : onScreen) {
        if (entry.ownerName == ownerName && close(entry.bounds.x(), frame.x()) && close(entry.bounds.y(), frame.y())
            && close(entry.bounds.width(), frame.width()) && close(entry.bounds.height(), frame.height()))
            return entry.number;
    }
    return std::nullopt;
}

MonitorList WindowScanner::currentMonitors()
{
    MonitorList monitors;
    const QList<ScreenDescription> screens = screens_.screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const ScreenDescription& screen = screens.at(i);
        MonitorInfo monitor;
        monitor.id = QUuid::createUuid();
        monitor.index = i;
        monitor.frame = QRectF(screen.frame);
        monitor.isPrimary = screen.isPrimary;
        monitor.resolution = monitor.frame.size();
        monitor.scaleFactor = screen.scaleFactor;
        monitor.name = screen.name;
        monitors.append(monitor);
    }
    return monitors;
}

MonitorList WindowScanner::scanMonitors()
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🖥️ Scanning monitors...");
    const MonitorList monitors = currentMonitors();
    for (const MonitorInfo& monitor : monitors) {
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  🖥️ Monitor %1: %2 - %3×%4 @%5x")
                      .arg(monitor.index)
                      .arg(monitor.name)
                      .arg(static_cast<qint64>(monitor.resolution.width()))
                      .arg(static_cast<qint64>(monitor.resolution.height()))
                      .arg(QString::number(monitor.scaleFactor, 'f', 1));
    }
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Total monitors: %1").arg(monitors.size());
    return monitors;
}

WindowScanner::ScanResult WindowScanner::scanAllWindows()
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🔍 Starting window scan...");
    if (!windowSystem_.hasWindowManager()) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("❌ Accessibility permission not granted");
        return {{}, WorkspaceError::accessibilityPermissionDenied()};
    }

    const QList<SystemWindow> windows = windowSystem_.managedWindows();
    const QList<RunningApplication> apps = applications_.group(windows);
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("📱 Found %1 running user applications").arg(apps.size());

    // The window lists the window numbers are looked up in, with the owners named as above.
    const std::optional<qint64> currentDesktop = windowSystem_.currentDesktop();
    QList<WindowListEntry> all;
    QList<WindowListEntry> onScreen;
    for (const RunningApplication& app : apps) {
        for (const SystemWindow& window : app.windows) {
            const WindowListEntry entry{window.id, app.name, QRectF(window.frame), window.title};
            all.append(entry);
            if (SpaceDetector::isOnScreen(window, currentDesktop))
                onScreen.append(entry);
        }
    }

    const MonitorList monitors = currentMonitors();
    WindowList result;
    for (const RunningApplication& app : apps) {
        qsizetype count = 0;
        for (qsizetype i = 0; i < app.windows.size(); ++i) {
            result.append(scanWindow(app, app.windows.at(i), i == 0, onScreen, all, monitors));
            ++count;
        }
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ✅ %1: %2 window(s)").arg(app.name).arg(count);
    }

    qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Total windows scanned: %1").arg(result.size());
    if (result.isEmpty())
        return {{}, WorkspaceError::noWindowsFound()};
    return {result, std::nullopt};
}

WindowInfo WindowScanner::scanWindow(const RunningApplication& app, const SystemWindow& window, bool isMain,
                                     const QList<WindowListEntry>& onScreen, const QList<WindowListEntry>& all,
                                     const MonitorList& monitors)
{
    WindowInfo info;
    info.id = QUuid::createUuid();
    info.timestamp = clock_.now();
    info.appName = app.name;
    info.bundleIdentifier = app.identifier;
    info.windowTitle = window.title.isEmpty() ? QStringLiteral("Untitled") : window.title;
    info.frame = QRectF(window.frame);
    info.screen = screenIndexFor(info.frame, monitors);
    info.isMainWindow = isMain;

    qCDebug(lcWorkspaces).noquote() << QStringLiteral("🔍 Attempting to find window number for: %1 (%2)").arg(info.windowTitle, app.name);
    const std::optional<quint64> number = findWindowNumber(onScreen, app.name, info.frame);
    if (!number) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("⚠️ Could not find window number for: ") + info.windowTitle;
        dumpWindows(app.name, all);
        info.wasOnScreen = true;
    } else {
        qCDebug(lcWorkspaces).noquote() << QStringLiteral("✅ Found window number: %1").arg(*number);
        const SpaceDetector::Result space = spaceDetector_.detectSpace(*number);
        qCDebug(lcWorkspaces).noquote() << QStringLiteral("🔍 SPACE DETECTION TEST:");
        qCDebug(lcWorkspaces).noquote() << QStringLiteral("  📱 App: ") + app.name;
        qCDebug(lcWorkspaces).noquote() << QStringLiteral("  🪟 Window: ") + info.windowTitle;
        qCDebug(lcWorkspaces).noquote() << QStringLiteral("  🏷️ Window #: %1").arg(*number);
        if (!space.spaceId) {
            qCDebug(lcWorkspaces).noquote() << QStringLiteral("  ❌ Space detection failed");
        } else {
            qCDebug(lcWorkspaces).noquote() << QStringLiteral("  ✅ Space ID: %1").arg(*space.spaceId);
            qCDebug(lcWorkspaces).noquote() << QStringLiteral("  📊 Method: ") + SpaceDetector::methodText(space.method);
            qCDebug(lcWorkspaces).noquote() << QStringLiteral("  🎯 Confidence: ") + QString::asprintf("%.1f%%", space.confidence * 100);
            qCDebug(lcWorkspaces).noquote() << QStringLiteral("  👁️ On Screen: ") + (space.isOnScreen ? QStringLiteral("Yes") : QStringLiteral("No"));
        }
        qCDebug(lcWorkspaces).noquote() << QStringLiteral("  ─────────────────────────────");
        info.spaceId = space.spaceId;
        info.spaceDetectionMethod = SpaceDetector::methodText(space.method);
        info.spaceDetectionConfidence = space.confidence;
        info.wasOnScreen = space.isOnScreen;
    }

    if (TerminalContextDetector::isTerminalWindow(window)) {
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("🔍 Phase 2.1: Detecting Terminal context...");
        if (const auto directory = terminalContextDetector_.detectWorkingDirectory(info, window)) {
            AppContext context;
            context.type = ContextType::terminal;
            context.data.insert(QStringLiteral("workingDirectory"), *directory);
            context.detectionMethod = TerminalContextDetector::detectionMethod;
            context.detectionQuality = TerminalContextDetector::detectionQuality;
            info.context = context;
            qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ✅ Context detected: ") + *directory;
        } else {
            qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ Context detection failed");
        }
    }
    return info;
}

void WindowScanner::dumpWindows(const QString& appName, const QList<WindowListEntry>& all)
{
    qCDebug(lcWorkspaces).noquote() << QStringLiteral("🐛 DEBUG: All windows for %1:").arg(appName);
    int shown = 0;
    for (const WindowListEntry& entry : all) {
        if (entry.ownerName != appName)
            continue;
        ++shown;
        qCDebug(lcWorkspaces).noquote() << QStringLiteral("  %1. Window #%2: %3")
                      .arg(shown)
                      .arg(entry.number)
                      .arg(entry.name.isEmpty() ? QStringLiteral("(no title)") : entry.name);
        qCDebug(lcWorkspaces).noquote() << QStringLiteral("     Available keys:");
        for (const QString& key : windowSystem_.propertyNames(entry.number))
            qCDebug(lcWorkspaces).noquote() << QStringLiteral("       - ") + key;
    }
    if (shown == 0)
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ℹ️ No windows found for ") + appName;
}

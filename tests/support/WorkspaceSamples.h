#pragma once

// Header-only so the support library does not link the workspaces library.
#include "workspaces/WorkspaceConfiguration.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace WorkspaceSamples {

inline QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

inline MonitorInfo monitor(qint64 index, QRectF frame, bool isPrimary = false)
{
    MonitorInfo m;
    m.id = QUuid::createUuid();
    m.index = index;
    m.frame = frame;
    m.isPrimary = isPrimary;
    m.resolution = frame.size();
    m.scaleFactor = 2.0;
    m.name = QStringLiteral("Display %1").arg(index);
    return m;
}

// Every optional field present.
inline WindowInfo fullWindow(int n)
{
    WindowInfo w;
    w.id = QUuid::createUuid();
    w.appName = QStringLiteral("xterm");
    w.bundleIdentifier = QStringLiteral("org.example.Terminal");
    w.windowTitle = QStringLiteral("shell %1 — \"quoted\"").arg(n);
    w.frame = QRectF(10.5 * n, 20.25, 800, 600.5);
    w.screen = n % 2;
    w.isMainWindow = n == 0;
    w.timestamp = utc(2025, 3, 1, 17, 42, 5);
    w.spaceId = 3;
    w.spaceDetectionMethod = QStringLiteral("Direct API (kCGWindowWorkspace)");
    w.spaceDetectionConfidence = 0.95;
    w.wasOnScreen = false;
    AppContext context;
    context.type = ContextType::terminal;
    context.data.insert(QStringLiteral("workingDirectory"), QStringLiteral("/home/user/project %1").arg(n));
    context.detectionMethod = QStringLiteral("AppleScript + lsof");
    context.detectionQuality = 0.9;
    w.context = context;
    return w;
}

// Every optional field absent.
inline WindowInfo bareWindow()
{
    WindowInfo w;
    w.id = QUuid::createUuid();
    w.appName = QStringLiteral("Unknown");
    w.windowTitle = QStringLiteral("Untitled");
    w.frame = QRectF(0, 0, 640, 480);
    w.timestamp = utc(2025, 3, 1, 17, 42, 6);
    return w;
}

inline WorkspaceConfiguration workspace(const QString& name, int windowCount = 2)
{
    WorkspaceConfiguration c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.createdAt = utc(2025, 3, 1, 17, 42, 5);
    for (int i = 0; i < windowCount; ++i)
        c.windows.append(fullWindow(i));
    c.monitors = {monitor(0, QRectF(0, 0, 1512, 982), true), monitor(1, QRectF(1512, -200, 2560, 1440))};
    return c;
}

} // namespace WorkspaceSamples

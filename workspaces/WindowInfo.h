#pragma once

#include "workspaces/AppContext.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

// One application window as scanned.
struct WindowInfo {
    QUuid id;
    QString appName;                       // "Unknown" when the application has none
    std::optional<QString> bundleIdentifier;
    QString windowTitle;                   // "Untitled" when the window has none
    QRectF frame;                          // window-system position and size at scan time
    qint64 screen = 0;                     // MonitorInfo::index of the window's display
    bool isMainWindow = false;
    QDateTime timestamp;
    std::optional<qint64> spaceId;
    std::optional<QString> spaceDetectionMethod;
    std::optional<double> spaceDetectionConfidence;
    bool wasOnScreen = true;
    std::optional<AppContext> context;

    bool operator==(const WindowInfo&) const = default;
};

using WindowList = QList<WindowInfo>;

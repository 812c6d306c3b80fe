#pragma once

#include "workspaces/MonitorInfo.h"
#include "workspaces/WindowInfo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One saved workspace: the windows and the monitor setup they were saved on.
struct WorkspaceConfiguration {
    QUuid id;
    QString name;
    QDateTime createdAt;
    std::optional<QDateTime> lastUsed;     // absent until first restored
    WindowList windows;                    // scan order
    MonitorList monitors;                  // platform screen order at save time
    QStringList tags;
    std::optional<QString> notes;

    // "Single Monitor (1512×982)" for one display, else "<count> Monitors".
    QString monitorSetupDescription() const;
    // "14 windows across 2 monitor(s)".
    QString summary() const;

    bool operator==(const WorkspaceConfiguration&) const = default;
};

using WorkspaceList = QList<WorkspaceConfiguration>;

#include "workspaces/WorkspaceConfiguration.h"

QString WorkspaceConfiguration::monitorSetupDescription() const
{
    if (monitors.size() == 1) {
        const QSizeF size = monitors.first().resolution;
        // Whole points by truncation, as the menus show them.
        return QStringLiteral("Single Monitor (%1\u00D7%2)")
            .arg(static_cast<qint64>(size.width()))
            .arg(static_cast<qint64>(size.height()));
    }
    return QStringLiteral("%1 Monitors").arg(monitors.size());
}

QString WorkspaceConfiguration::summary() const
{
    return QStringLiteral("%1 windows across %2 monitor(s)").arg(windows.size()).arg(monitors.size());
}

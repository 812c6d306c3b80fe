#include "workspaces/WorkspaceConfiguration.h"

#include <cmath>

QString WorkspaceConfiguration::monitorSetupDescription() const
{
    if (monitors.size() == 1) {
        const QSizeF size = monitors.first().resolution;
        // Whole points by truncation; no integer cast, so odd values from a file stay defined.
        const auto whole = [](double v) { return QString::number(std::trunc(v), 'f', 0); };
        return QStringLiteral("Single Monitor (%1\u00D7%2)").arg(whole(size.width()), whole(size.height()));
    }
    return QStringLiteral("%1 Monitors").arg(monitors.size());
}

QString WorkspaceConfiguration::summary() const
{
    return QStringLiteral("%1 windows across %2 monitor(s)").arg(windows.size()).arg(monitors.size());
}

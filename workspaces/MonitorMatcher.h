#pragma once

#include "workspaces/MonitorInfo.h"
#include "workspaces/WindowInfo.h"

#include <QMap>

// Compares a saved monitor setup with the current one and scales window frames
// between them. Displays are paired by list position, never by name or id.
class MonitorMatcher {
public:
    // 0.0 to 1.0: count 0.4, resolution 0.3, primary 0.15, arrangement 0.15. Logs the reasons.
    double matchMonitors(const MonitorList& current, const MonitorList& saved) const;

    double resolutionScore(const MonitorList& current, const MonitorList& saved) const;
    double primaryScore(const MonitorList& current, const MonitorList& saved) const;
    double arrangementScore(const MonitorList& current, const MonitorList& saved) const;

    // Saved position -> current position: the same position when it exists,
    // otherwise the current primary display (or 0).
    QMap<qint64, qint64> mapDisplays(const MonitorList& saved, const MonitorList& current) const;

    // The window with its frame moved from its saved display to the mapped current
    // display; unchanged when either display is unknown or has no area.
    WindowInfo scaleWindow(const WindowInfo& window, const MonitorList& saved, const MonitorList& current,
                           const QMap<qint64, qint64>& displayMap) const;
};

#pragma once

#include "workspaces/MonitorInfo.h"
#include "workspaces/RunningApplicationScanner.h"
#include "workspaces/SpaceDetector.h"
#include "workspaces/TerminalContextDetector.h"
#include "workspaces/WindowInfo.h"
#include "workspaces/WorkspaceError.h"
#include "workspaces/WorkspaceServices.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// Takes the snapshot a workspace stores: the displays, and every window of every
// running application with its display, desktop and, for terminals, the shell's
// working directory.
class WindowScanner {
public:
    // An entry of the window list the window number is looked up in.
    struct WindowListEntry {
        quint64 number = 0;
        QString ownerName;
        QRectF bounds;
        QString name;
    };

    struct ScanResult {
        WindowList windows;
        std::optional<WorkspaceError> error;  // accessibilityPermissionDenied or noWindowsFound
    };

    static constexpr double windowNumberTolerance = 10.0;

    // ownPid: this program's windows are never part of a scan.
    WindowScanner(const WorkspaceServices& services, qint64 ownPid);

    ScanResult scanAllWindows();
    MonitorList scanMonitors();

    // The display with the strictly largest overlap, the lower index on a tie, 0 when none overlaps.
    static qint64 screenIndexFor(const QRectF& frame, const MonitorList& monitors);
    // The first entry of the owner whose bounds differ from frame by less than the tolerance in every part.
    static std::optional<quint64> findWindowNumber(const QList<WindowListEntry>& onScreen, const QString& ownerName,
                                                   const QRectF& frame);

    SpaceDetector& spaceDetector() { return spaceDetector_; }
    TerminalContextDetector& terminalContextDetector() { return terminalContextDetector_; }

private:
    MonitorList currentMonitors();
    WindowInfo scanWindow(const RunningApplication& app, const SystemWindow& window, bool isMain,
                          const QList<WindowListEntry>& onScreen, const QList<WindowListEntry>& all,
                          const MonitorList& monitors);
    void dumpWindows(const QString& appName, const QList<WindowListEntry>& all);

    WindowSystem& windowSystem_;
    ScreenSource& screens_;
    Clock& clock_;
    RunningApplicationScanner applications_;
    SpaceDetector spaceDetector_;
    TerminalContextDetector terminalContextDetector_;
};

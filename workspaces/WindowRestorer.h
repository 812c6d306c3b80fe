#pragma once

#include "workspaces/AppLauncher.h"
#include "workspaces/MonitorInfo.h"
#include "workspaces/RestoreSummary.h"
#include "workspaces/RunningApplicationScanner.h"
#include "workspaces/TerminalContextDetector.h"
#include "workspaces/WorkspaceConfiguration.h"
#include "workspaces/WorkspaceError.h"
#include "workspaces/WorkspaceServices.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Timer;

// Brings a saved workspace back: starts the missing applications (one launch per
// missing window), gives each saved window a live window of its own and puts it
// back on its desktop and frame, then types each terminal folder into the window
// restored for it. One restore at a time; done runs on the main thread when it
// has finished, lastSummary then tells what came back.
class WindowRestorer {
public:
    using Done = std::function<void(std::optional<WorkspaceError>)>;
    static constexpr std::chrono::milliseconds windowDelay{50};

    WindowRestorer(const WorkspaceServices& services, qint64 ownPid);
    ~WindowRestorer();

    void restore(const WorkspaceConfiguration& workspace, Done done);
    // Frames are first carried from the saved displays to the current ones.
    void restoreWithScaling(const WorkspaceConfiguration& workspace, const MonitorList& currentMonitors,
                            double matchScore, Done done);

    // Of the last restore that got past its checks.
    const RestoreSummary& lastSummary() const { return summary_; }

    AppLauncher& appLauncher() { return appLauncher_; }
    TerminalContextDetector& terminalContextDetector() { return terminalContextDetector_; }

private:
    struct Run;
    void restoreGroup(std::shared_ptr<Run> run);
    void restoreWindow(std::shared_ptr<Run> run);
    void finishPhase2(std::shared_ptr<Run> run);
    void restoreContext(std::shared_ptr<Run> run);
    void applyFrame(const WindowInfo& saved, quint64 window);
    // A distinct live window for each saved one, where there are enough: the one
    // with the saved folder and title, then folder, then title, then any left.
    QList<std::optional<quint64>> pickWindows(const QList<WindowInfo>& saved, const QList<SystemWindow>& live);

    WindowSystem& windowSystem_;
    Clock& clock_;
    RunningApplicationScanner applications_;
    AppLauncher appLauncher_;
    TerminalContextDetector terminalContextDetector_;
    std::unique_ptr<Timer> timer_;
    RestoreSummary summary_;
};

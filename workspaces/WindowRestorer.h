#pragma once

#include "workspaces/AppLauncher.h"
#include "workspaces/MonitorInfo.h"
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

// Brings a saved workspace back: starts the missing applications, puts the
// windows back on their desktops and frames, then restores terminal folders.
// One restore at a time; done runs on the main thread when it has finished.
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

    AppLauncher& appLauncher() { return appLauncher_; }
    TerminalContextDetector& terminalContextDetector() { return terminalContextDetector_; }

private:
    struct Run;
    void restoreGroup(std::shared_ptr<Run> run);
    void restoreWindow(std::shared_ptr<Run> run);
    void finishPhase2(std::shared_ptr<Run> run);
    void restoreContext(std::shared_ptr<Run> run);
    void applyFrame(const WindowInfo& saved, quint64 window);

    WindowSystem& windowSystem_;
    Clock& clock_;
    RunningApplicationScanner applications_;
    AppLauncher appLauncher_;
    TerminalContextDetector terminalContextDetector_;
    std::unique_ptr<Timer> timer_;
};

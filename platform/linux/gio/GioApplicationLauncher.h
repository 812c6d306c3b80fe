#pragma once

#include "platform/ApplicationLauncher.h"

// Desktop entries and launching through GIO's GDesktopAppInfo; executables are
// looked up on PATH and started detached. GIO reads XDG_DATA_DIRS once per
// process, at its first use.
class GioApplicationLauncher final : public ApplicationLauncher {
public:
    std::optional<DesktopEntry> findById(const QString& desktopId) override;
    std::optional<DesktopEntry> findByName(const QString& name) override;
    std::optional<DesktopEntry> findForWindow(const QString& applicationId, const QString& className,
                                              const QString& instanceName) override;
    std::optional<QString> findExecutable(const QString& name) override;
    Launch launchEntry(const QString& desktopId) override;
    Launch launchExecutable(const QString& path) override;
};

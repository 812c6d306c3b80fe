#include "workspaces/WorkspaceManager.h"

#include "common/ChangeNotify.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ScreenSource.h"

#include <QUuid>

#include <algorithm>

namespace {

QString percent(double score)
{
    return QString::asprintf("%.1f%%", score * 100);
}

} // namespace

WorkspaceManager::WorkspaceManager(const WorkspaceServices& services, const QString& storageDirectory,
                                   qint64 ownPid, QObject* parent)
    : QObject(parent)
    , screens_(services.screens)
    , clock_(services.clock)
    , limitation_(services.limitation)
    , scanner_(services, ownPid)
    , restorer_(services, ownPid)
    , storage_(storageDirectory, services.clock)
{
    if (!limitation_.isEmpty())
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("⚠️ ") + limitation_;
    updateMonitorConfiguration();
    screens_.setChangeHandler([this] { updateMonitorConfiguration(); });
}

WorkspaceManager::~WorkspaceManager()
{
    screens_.setChangeHandler(nullptr);
}

void WorkspaceManager::updateMonitorConfiguration()
{
    currentMonitors_ = scanner_.scanMonitors();
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🖥️ Monitor configuration updated: %1 monitor(s)").arg(currentMonitors_.size());
    emit currentMonitorsChanged();
}

void WorkspaceManager::setScanning(bool scanning)
{
    changeAndNotify(this, isScanning_, scanning, &WorkspaceManager::isScanningChanged);
}

void WorkspaceManager::setRestoring(std::optional<QString> name)
{
    const bool was = isRestoring();
    restoring_ = std::move(name);
    if (was != isRestoring())
        emit isRestoringChanged();
}

void WorkspaceManager::setLastError(const WorkspaceError& error)
{
    lastError_ = error;
    emit lastErrorChanged();
}

WorkspaceManager::SaveResult WorkspaceManager::saveCurrentWorkspace(const QString& name, const QStringList& tags,
                                                                    const std::optional<QString>& notes)
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("💾 Saving current workspace: ") + name;
    const auto fail = [this](const WorkspaceError& error) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("❌ Failed to save workspace: ") + error.description();
        setLastError(error);
        setScanning(false);
        return SaveResult{std::nullopt, error};
    };
    if (name.isEmpty())
        return fail(WorkspaceError::invalidWorkspaceName());

    setScanning(true);
    WindowScanner::ScanResult scan = scanner_.scanAllWindows();
    if (scan.error)
        return fail(*scan.error);
    MonitorList monitors = scanner_.scanMonitors();

    WorkspaceConfiguration workspace;
    workspace.id = QUuid::createUuid();
    workspace.name = name;
    workspace.createdAt = clock_.now().toUTC();
    workspace.windows = std::move(scan.windows);
    workspace.monitors = std::move(monitors);
    workspace.tags = tags;
    workspace.notes = notes;
    if (auto error = storage_.saveWorkspace(workspace))
        return fail(*error);

    qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Workspace saved: ") + workspace.summary();
    setScanning(false);
    return SaveResult{workspace, std::nullopt};
}

QString WorkspaceManager::quickSaveName(qsizetype monitorCount, const QDateTime& now)
{
    const QString monitors = monitorCount == 1 ? QStringLiteral("1 Monitor")
                                               : QStringLiteral("%1 Monitors").arg(monitorCount);
    return QStringLiteral("Quick Save - ") + monitors + QStringLiteral(" - ")
        + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

WorkspaceManager::SaveResult WorkspaceManager::quickSaveWorkspace()
{
    return saveCurrentWorkspace(quickSaveName(currentMonitors_.size(), clock_.now()),
                                {QStringLiteral("quick-save")}, std::nullopt);
}

void WorkspaceManager::restoreWorkspace(const WorkspaceConfiguration& workspace, bool force, RestoreDone done)
{
    if (restoring_) {
        // Two restores would launch the same applications twice and fight over the windows.
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("⚠️ Restore of %1 refused: %2 is still being restored")
                      .arg(workspace.name, *restoring_);
        done(WorkspaceError::restoreFailed(QStringLiteral("Another workspace is still being restored: ")
                                           + *restoring_));
        return;
    }

    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🔄 Restoring workspace: ") + workspace.name;
    setRestoring(workspace.name);
    lastRestore_.reset();

    currentMonitors_ = scanner_.scanMonitors();
    emit currentMonitorsChanged();
    const double score = matcher_.matchMonitors(currentMonitors_, workspace.monitors);
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("  📊 Monitor match score: ") + percent(score);

    auto finished = [this, workspace, done = std::move(done)](std::optional<WorkspaceError> error) mutable {
        finishRestore(workspace, std::move(error), std::move(done));
    };
    if (force || score >= plainRestoreScore) {
        restorer_.restore(workspace, std::move(finished));
    } else if (score >= scaledRestoreScore) {
        restorer_.restoreWithScaling(workspace, currentMonitors_, score, std::move(finished));
    } else {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("⚠️ Monitor setup differs significantly");
        finished(WorkspaceError::restoreFailed(QStringLiteral("Monitor setup mismatch. Score: ") + percent(score)));
    }
}

void WorkspaceManager::finishRestore(const WorkspaceConfiguration& workspace, std::optional<WorkspaceError> error,
                                     RestoreDone done)
{
    if (error) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("❌ Failed to restore workspace: ") + error->description();
        setLastError(*error);
        setRestoring(std::nullopt);
        done(error);
        return;
    }
    // The windows are back either way; a failed timestamp write is only logged by the storage.
    storage_.updateLastUsed(workspace);
    lastRestore_ = restorer_.lastSummary();
    if (lastRestore_->isComplete())
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Workspace restored successfully");
    else
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("⚠️ Workspace restored in part: ") + lastRestore_->text();
    setRestoring(std::nullopt);
    done(std::nullopt);
}

std::optional<WorkspaceError> WorkspaceManager::deleteWorkspace(const WorkspaceConfiguration& workspace)
{
    return storage_.deleteWorkspace(workspace);
}

WorkspaceList WorkspaceManager::newestFirst() const
{
    WorkspaceList list = storage_.workspaces();
    std::stable_sort(list.begin(), list.end(), [](const WorkspaceConfiguration& a, const WorkspaceConfiguration& b) {
        return a.createdAt > b.createdAt;
    });
    return list;
}

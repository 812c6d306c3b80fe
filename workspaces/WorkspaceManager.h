#pragma once

#include "workspaces/MonitorInfo.h"
#include "workspaces/MonitorMatcher.h"
#include "workspaces/WindowRestorer.h"
#include "workspaces/WindowScanner.h"
#include "workspaces/WorkspaceConfiguration.h"
#include "workspaces/WorkspaceError.h"
#include "workspaces/WorkspaceServices.h"
#include "workspaces/WorkspaceStorage.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The one entry to the workspaces for the user interface: saves the desktop under
// a name, restores a saved one (plainly, scaled or not at all, by how well the
// monitors match) and keeps the current monitor list up to date. Main thread only.
class WorkspaceManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool isRestoring READ isRestoring NOTIFY isRestoringChanged)

public:
    static constexpr double plainRestoreScore = 0.95;
    static constexpr double scaledRestoreScore = 0.7;

    struct SaveResult {
        std::optional<WorkspaceConfiguration> workspace;
        std::optional<WorkspaceError> error;
    };
    using RestoreDone = std::function<void(std::optional<WorkspaceError>)>;

    // Loads the stored workspaces, scans the monitors and follows display changes.
    WorkspaceManager(const WorkspaceServices& services, const QString& storageDirectory, qint64 ownPid,
                     QObject* parent = nullptr);
    ~WorkspaceManager() override;

    bool isScanning() const { return isScanning_; }
    bool isRestoring() const { return restoring_.has_value(); }
    // The name of the workspace being restored, empty when none is.
    QString restoringName() const { return restoring_.value_or(QString()); }
    const MonitorList& currentMonitors() const { return currentMonitors_; }
    const std::optional<WorkspaceError>& lastError() const { return lastError_; }
    // What the last restore brought back; set before its done runs, none after a failed one.
    const std::optional<RestoreSummary>& lastRestore() const { return lastRestore_; }
    // See WorkspaceServices::limitation.
    const QString& limitation() const { return limitation_; }

    WorkspaceStorage& storage() { return storage_; }
    WindowScanner& scanner() { return scanner_; }
    WindowRestorer& restorer() { return restorer_; }
    const MonitorMatcher& matcher() const { return matcher_; }

    void updateMonitorConfiguration();

    // Scanning is synchronous on this platform, so saves answer at once.
    SaveResult saveCurrentWorkspace(const QString& name, const QStringList& tags = {},
                                    const std::optional<QString>& notes = std::nullopt);
    SaveResult quickSaveWorkspace();
    // "Quick Save - 2 Monitors - 2025-03-01 09:05" in local time.
    static QString quickSaveName(qsizetype monitorCount, const QDateTime& now);

    // done runs once, on the main thread, when the restore has ended. A restore
    // asked for while another runs is refused at once, so no window is moved by
    // two restores at the same time.
    void restoreWorkspace(const WorkspaceConfiguration& workspace, bool force, RestoreDone done);

    // Removes the workspace; on a write failure the file keeps it until the next good write.
    std::optional<WorkspaceError> deleteWorkspace(const WorkspaceConfiguration& workspace);

    // The stored workspaces, newest createdAt first.
    WorkspaceList newestFirst() const;

signals:
    void isScanningChanged();
    void isRestoringChanged();
    void currentMonitorsChanged();
    void lastErrorChanged();

private:
    void setScanning(bool scanning);
    void setRestoring(std::optional<QString> name);
    void setLastError(const WorkspaceError& error);
    void finishRestore(const WorkspaceConfiguration& workspace, std::optional<WorkspaceError> error, RestoreDone done);

    ScreenSource& screens_;
    Clock& clock_;
    QString limitation_;
    WindowScanner scanner_;
    WindowRestorer restorer_;
    MonitorMatcher matcher_;
    WorkspaceStorage storage_;

    bool isScanning_ = false;
    std::optional<QString> restoring_;
    MonitorList currentMonitors_;
    std::optional<WorkspaceError> lastError_;
    std::optional<RestoreSummary> lastRestore_;
};

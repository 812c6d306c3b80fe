#pragma once

#include "workspaces/WorkspaceConfiguration.h"
#include "workspaces/WorkspaceError.h"

#include <QObject>
#include <QString>

#include <optional>

class Clock;

// The saved workspaces, in memory and mirrored to one JSON file that every
// change rewrites as a whole. The in-memory list is the truth after loading.
class WorkspaceStorage : public QObject {
    Q_OBJECT

public:
    static inline const QString workspacesFileName = QStringLiteral("workspaces.json");
    // $XDG_DATA_HOME/Parlovox/Workspaces
    static QString defaultStorageDirectory();

    // Creates the directory when missing (a failure shows at the first save) and loads the file.
    WorkspaceStorage(const QString& storageDirectory, Clock& clock, QObject* parent = nullptr);

    const WorkspaceList& workspaces() const { return workspaces_; }
    QString storageDirectory() const { return storageDirectory_; }
    QString filePath() const;

    // Replaces the list with the file's content; an unreadable file gives an empty
    // list after a copy of it has been kept beside it. Never fails outward.
    void loadWorkspaces();

    // Inserts or replaces by id, then persists. An empty optional means success;
    // on a write failure the change stays in memory.
    std::optional<WorkspaceError> saveWorkspace(const WorkspaceConfiguration& workspace);
    // Removes every entry with the same id (none is fine), then persists.
    std::optional<WorkspaceError> deleteWorkspace(const WorkspaceConfiguration& workspace);
    // Sets lastUsed of the stored entry with the same id to now, then persists.
    std::optional<WorkspaceError> updateLastUsed(const WorkspaceConfiguration& workspace);

signals:
    void workspacesChanged();

private:
    std::optional<WorkspaceError> persist();
    void keepCopyOfUnreadableFile();
    qsizetype indexOf(const QUuid& id) const;

    QString storageDirectory_;
    Clock& clock_;
    WorkspaceList workspaces_;
};

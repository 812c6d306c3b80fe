#pragma once

#include <QMenu>
#include <QUuid>

class WorkspaceManager;

// The workspaces tray item's menu, rebuilt each time it opens: save items, the
// saved workspaces newest first, manage and the terminal permission.
class WorkspaceMenu : public QMenu {
    Q_OBJECT
public:
    explicit WorkspaceMenu(QWidget* parent = nullptr);

    // Without a manager the list part is left out.
    void rebuild(const WorkspaceManager* manager);

signals:
    void saveRequested();
    void quickSaveRequested();
    void restoreRequested(const QUuid& id);
    void manageRequested();
    void terminalPermissionRequested();
};

#include "app/WorkspaceMenu.h"

#include "workspaces/WorkspaceManager.h"

WorkspaceMenu::WorkspaceMenu(QWidget* parent)
    : QMenu(parent)
{
    setToolTipsVisible(true);
}

void WorkspaceMenu::rebuild(const WorkspaceManager* manager)
{
    clear();
    QAction* save = addAction(QString::fromUtf8("💾 Save Current Workspace..."), this, &WorkspaceMenu::saveRequested);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction* quick = addAction(QString::fromUtf8("⚡ Quick Save"), this, &WorkspaceMenu::quickSaveRequested);
    quick->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    addSeparator();

    if (manager) {
        if (!manager->limitation().isEmpty()) {
            QAction* limit = addAction(QString::fromUtf8("ⓘ ") + manager->limitation());
            limit->setEnabled(false);
        }
        const WorkspaceList workspaces = manager->newestFirst();
        for (const WorkspaceConfiguration& workspace : workspaces) {
            QAction* item = addAction(QString::fromUtf8("📦 ") + workspace.name);
            item->setToolTip(QStringLiteral("%1 windows, ").arg(workspace.windows.size())
                             + workspace.monitorSetupDescription());
            item->setData(workspace.id);
            // One restore at a time: the items wait until the running one ends.
            item->setEnabled(!manager->isRestoring());
            connect(item, &QAction::triggered, this, [this, id = workspace.id] { emit restoreRequested(id); });
        }
        if (workspaces.isEmpty())
            addAction(QStringLiteral("No saved workspaces"))->setEnabled(false);
        addSeparator();
    }

    addAction(QString::fromUtf8("⚙️ Manage Workspaces..."), this, &WorkspaceMenu::manageRequested);
    addSeparator();
    addAction(QString::fromUtf8("🖥️ Check Terminal Folders..."), this, &WorkspaceMenu::terminalPermissionRequested);
}

#pragma once

#include "workspaces/WorkspaceConfiguration.h"
#include "workspaces/WorkspaceServices.h"

#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

class DialogService;
class TerminalContextDetector;
class WorkspaceManager;

// What the workspaces menu's items do: each command asks the user through the
// dialog service, calls the manager and reports the outcome in an alert.
// Without a manager every command but the terminal permission does nothing.
class WorkspaceMenuCommands : public QObject {
    Q_OBJECT
public:
    static inline const QString namePlaceholder = QStringLiteral("e.g., Parlovox Development");

    // manager may be null; the services (none without a window system) are needed
    // for the terminal permission command only (it asks with a detector of its own).
    WorkspaceMenuCommands(WorkspaceManager* manager, DialogService& dialogs,
                          const std::optional<WorkspaceServices>& services, QObject* parent = nullptr);
    ~WorkspaceMenuCommands() override;

    void saveCurrentWorkspace();
    void quickSaveWorkspace();
    // The workspace stored under this id; nothing happens when there is none.
    void restoreWorkspace(const QUuid& id);
    void manageWorkspaces();
    void requestTerminalPermission();

private:
    // The desktop's limitation as a paragraph of an alert, or nothing.
    QString limitationNote() const;
    void restoreAnyway(const WorkspaceConfiguration& workspace);
    void inform(const QString& title, const QString& text);
    void warn(const QString& title, const QString& text);
    void fail(const QString& text);
    // "Workspace Restored", or a warning with the real counts when not everything came back.
    void informRestored(const QString& name);

    WorkspaceManager* manager_;
    DialogService& dialogs_;
    std::unique_ptr<TerminalContextDetector> terminalPermission_;
};

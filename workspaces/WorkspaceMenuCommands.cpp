#include "workspaces/WorkspaceMenuCommands.h"

#include "platform/DialogService.h"
#include "platform/Log.h"
#include "workspaces/TerminalContextDetector.h"
#include "workspaces/WorkspaceManager.h"

#include <QPointer>

namespace {

std::optional<WorkspaceConfiguration> storedWorkspace(WorkspaceManager& manager, const QUuid& id)
{
    for (const WorkspaceConfiguration& workspace : manager.storage().workspaces()) {
        if (workspace.id == id)
            return workspace;
    }
    return std::nullopt;
}

} // namespace

WorkspaceMenuCommands::WorkspaceMenuCommands(WorkspaceManager* manager, DialogService& dialogs,
                                             const std::optional<WorkspaceServices>& services, QObject* parent)
    : QObject(parent)
    , manager_(manager)
    , dialogs_(dialogs)
{
    if (services) {
        WorkspaceServices own = *services;
        // The command explains a refusal itself; the detector stays silent.
        own.dialogs = nullptr;
        terminalPermission_ = std::make_unique<TerminalContextDetector>(own);
    }
}

WorkspaceMenuCommands::~WorkspaceMenuCommands() = default;

void WorkspaceMenuCommands::inform(const QString& title, const QString& text)
{
    dialogs_.runAlert({title, text, AlertRequest::Style::informational, {QStringLiteral("OK")}});
}

void WorkspaceMenuCommands::warn(const QString& title, const QString& text)
{
    dialogs_.runAlert({title, text, AlertRequest::Style::warning, {QStringLiteral("OK")}});
}

void WorkspaceMenuCommands::fail(const QString& text)
{
    dialogs_.runAlert({QStringLiteral("Error"), text, AlertRequest::Style::critical, {QStringLiteral("OK")}});
}

void WorkspaceMenuCommands::saveCurrentWorkspace()
{
    if (!manager_)
        return;
    TextPromptRequest prompt;
    prompt.alert = {QStringLiteral("Save Current Workspace"), QStringLiteral("Enter a name for this workspace:"),
                    AlertRequest::Style::informational, {QStringLiteral("Save"), QStringLiteral("Cancel")}};
    prompt.placeholder = namePlaceholder;
    const TextPromptAnswer answer = dialogs_.runTextPrompt(prompt);
    if (answer.button != 0)
        return;
    const QString name = answer.text.trimmed();
    if (name.isEmpty())
        return;
    const WorkspaceManager::SaveResult result = manager_->saveCurrentWorkspace(name);
    if (result.workspace)
        inform(QStringLiteral("Workspace Saved"),
               QStringLiteral("'") + name + QStringLiteral("' has been saved successfully.") + limitationNote());
    else
        fail(QStringLiteral("Failed to save workspace: ") + result.error->description());
}

QString WorkspaceMenuCommands::limitationNote() const
{
    return manager_->limitation().isEmpty() ? QString() : QStringLiteral("\n\n") + manager_->limitation();
}

void WorkspaceMenuCommands::quickSaveWorkspace()
{
    if (!manager_)
        return;
    const WorkspaceManager::SaveResult result = manager_->quickSaveWorkspace();
    if (result.workspace)
        inform(QStringLiteral("Quick Save Complete"), QStringLiteral("Workspace saved successfully.") + limitationNote());
    else
        fail(QStringLiteral("Quick save failed: ") + result.error->description());
}

void WorkspaceMenuCommands::restoreWorkspace(const QUuid& id)
{
    if (!manager_)
        return;
    const std::optional<WorkspaceConfiguration> workspace = storedWorkspace(*manager_, id);
    if (!workspace)
        return;
    // The menu disables its restore items meanwhile; a bus call may still race it.
    if (manager_->isRestoring()) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("⚠️ Restore of %1 not started: %2 is still being restored")
                      .arg(workspace->name, manager_->restoringName());
        return;
    }
    QPointer<WorkspaceMenuCommands> self(this);
    manager_->restoreWorkspace(*workspace, false, [self, workspace = *workspace](std::optional<WorkspaceError> error) {
        if (!self)
            return;
        if (!error) {
            self->informRestored(workspace.name);
            return;
        }
        // Whatever went wrong first, the user may insist; the retry reports the real error.
        const int answer = self->dialogs_.runAlert(
            {QStringLiteral("Monitor Setup Mismatch"),
             QStringLiteral("The saved workspace was created for a different monitor setup. Do you want to restore "
                            "it anyway? Windows may be scaled or repositioned."),
             AlertRequest::Style::warning,
             {QStringLiteral("Restore Anyway"), QStringLiteral("Cancel")}});
        if (answer == 0 && self)
            self->restoreAnyway(workspace);
    });
}

void WorkspaceMenuCommands::restoreAnyway(const WorkspaceConfiguration& workspace)
{
    QPointer<WorkspaceMenuCommands> self(this);
    manager_->restoreWorkspace(workspace, true, [self, name = workspace.name](std::optional<WorkspaceError> error) {
        if (!self)
            return;
        if (error)
            self->fail(QStringLiteral("Failed to restore workspace: ") + error->description());
        else
            self->informRestored(name);
    });
}

void WorkspaceMenuCommands::informRestored(const QString& name)
{
    const std::optional<RestoreSummary>& summary = manager_->lastRestore();
    if (summary && !summary->isComplete()) {
        warn(QStringLiteral("Workspace Restored in Part"),
             QStringLiteral("'") + name + QStringLiteral("' has been restored in part: ") + summary->text() + QLatin1Char('.'));
        return;
    }
    inform(QStringLiteral("Workspace Restored"), QStringLiteral("'") + name + QStringLiteral("' has been restored."));
}

void WorkspaceMenuCommands::manageWorkspaces()
{
    if (!manager_)
        return;
    // Fixed while the dialog is open; newest first, as in the menu.
    const WorkspaceList workspaces = manager_->newestFirst();
    if (workspaces.isEmpty()) {
        inform(QStringLiteral("No Workspaces"), QStringLiteral("You don't have any saved workspaces yet."));
        return;
    }
    ListPickerRequest picker;
    picker.alert = {QStringLiteral("Manage Workspaces"),
                    QStringLiteral("Select a workspace to delete, or click Done to cancel."),
                    AlertRequest::Style::informational,
                    {QStringLiteral("Done"), QStringLiteral("Delete Selected")}};
    for (const WorkspaceConfiguration& workspace : workspaces) {
        picker.rows.append({workspace.name, QStringLiteral("%1 windows, %2 monitor(s)")
                                                .arg(workspace.windows.size())
                                                .arg(workspace.monitors.size())});
    }
    const ListPickerAnswer answer = dialogs_.runListPicker(picker);
    if (answer.button != 1)
        return;
    if (answer.selectedRow < 0 || answer.selectedRow >= workspaces.size()) {
        warn(QStringLiteral("No Selection"), QStringLiteral("Please select a workspace to delete."));
        return;
    }
    const WorkspaceConfiguration& chosen = workspaces.at(answer.selectedRow);
    const int confirm = dialogs_.runAlert(
        {QStringLiteral("Delete Workspace?"),
         QStringLiteral("Are you sure you want to delete '") + chosen.name
             + QStringLiteral("'? This action cannot be undone."),
         AlertRequest::Style::warning,
         {QStringLiteral("Delete"), QStringLiteral("Cancel")}});
    if (confirm != 0)
        return;
    if (const auto error = manager_->deleteWorkspace(chosen))
        fail(QStringLiteral("Failed to delete workspace: ") + error->description());
    else
        inform(QStringLiteral("Workspace Deleted"),
               QStringLiteral("'") + chosen.name + QStringLiteral("' has been deleted successfully."));
}

void WorkspaceMenuCommands::requestTerminalPermission()
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🔐 User requested Terminal automation permission...");
    if (!terminalPermission_)
        return;
    // Which terminals keep their folder depends on how they map windows to shells.
    const QString support = QString::fromUtf8(
        "Folders are saved for shells running bash, zsh or fish:\n"
        "• xterm, urxvt, st, Alacritty and other terminals that run one process per window: always.\n"
        "• GNOME Terminal, Konsole and other terminals that show several windows from one process: "
        "only when the window title shows the whole folder path (Debian's default prompt does).\n"
        "• Only the tab in front of each window is saved.");
    if (terminalPermission_->checkTerminalPermission() || terminalPermission_->requestTerminalAutomationPermission()) {
        inform(QString::fromUtf8("Terminal Folders Work ✅"),
               QStringLiteral("Parlovox can save and restore the working folders of your terminal windows.\n\n")
                   + support);
        return;
    }
    // What the check needs: XTest and a terminal window.
    warn(QStringLiteral("Terminal Folders Not Available"),
         QString::fromUtf8("To save and restore terminal folders:\n\n"
                           "1. Use an X11 session (or XWayland) whose X server offers the XTest extension\n"
                           "2. Open a terminal window (xterm, GNOME Terminal, Konsole, …)\n\n"
                           "You can try this menu item again after that to verify it works.\n\n")
             + support);
}

#include "app/WorkspaceBusObject.h"

#include "workspaces/WorkspaceManager.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QPointer>

QDBusArgument& operator<<(QDBusArgument& argument, const WorkspaceBusSummary& summary)
{
    argument.beginStructure();
    argument << summary.name << summary.windows << summary.monitors << summary.createdAt;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, WorkspaceBusSummary& summary)
{
    argument.beginStructure();
    argument >> summary.name >> summary.windows >> summary.monitors >> summary.createdAt;
    argument.endStructure();
    return argument;
}

namespace {

std::optional<WorkspaceConfiguration> newestNamed(const WorkspaceManager& manager, const QString& name)
{
    for (const WorkspaceConfiguration& workspace : manager.newestFirst()) {
        if (workspace.name == name)
            return workspace;
    }
    return std::nullopt;
}

QString notFound(const QString& name)
{
    return WorkspaceError::workspaceNotFound().description() + QStringLiteral(" (") + name + QLatin1Char(')');
}

} // namespace

WorkspaceBusObject::WorkspaceBusObject(WorkspaceManager& manager, QObject* parent)
    : QObject(parent)
    , manager_(manager)
{
    qDBusRegisterMetaType<WorkspaceBusSummary>();
    qDBusRegisterMetaType<QList<WorkspaceBusSummary>>();
}

QList<WorkspaceBusSummary> WorkspaceBusObject::List()
{
    QList<WorkspaceBusSummary> list;
    for (const WorkspaceConfiguration& workspace : manager_.newestFirst()) {
        list.append({workspace.name, static_cast<int>(workspace.windows.size()),
                     static_cast<int>(workspace.monitors.size()), workspace.createdAt.toUTC().toString(Qt::ISODate)});
    }
    return list;
}

QString WorkspaceBusObject::Save(const QString& name)
{
    // As the save dialog: surrounding blanks go, a blank name is refused.
    const WorkspaceManager::SaveResult result = manager_.saveCurrentWorkspace(name.trimmed());
    if (!result.workspace) {
        sendErrorReply(errorName, result.error->description());
        return {};
    }
    return result.workspace->summary();
}

QString WorkspaceBusObject::QuickSave()
{
    const WorkspaceManager::SaveResult result = manager_.quickSaveWorkspace();
    if (!result.workspace) {
        sendErrorReply(errorName, result.error->description());
        return {};
    }
    return result.workspace->name;
}

void WorkspaceBusObject::Restore(const QString& name, bool force)
{
    const std::optional<WorkspaceConfiguration> workspace = newestNamed(manager_, name);
    if (!workspace) {
        sendErrorReply(errorName, notFound(name));
        return;
    }
    if (manager_.isRestoring()) {
        sendErrorReply(errorName, QStringLiteral("Another workspace is still being restored: ") + manager_.restoringName());
        return;
    }
    setDelayedReply(true);
    const QDBusMessage request = message();
    QDBusConnection bus = connection();
    QPointer<WorkspaceBusObject> self(this);
    const auto answer = [self, request, bus](std::optional<WorkspaceError> error) {
        QDBusConnection connection = bus;
        if (error) {
            connection.send(request.createErrorReply(errorName, error->description()));
            return;
        }
        const std::optional<RestoreSummary> summary = self ? self->manager_.lastRestore() : std::nullopt;
        if (summary && !summary->isComplete()) {
            connection.send(request.createErrorReply(errorName, QStringLiteral("Workspace restored in part: ") + summary->text()));
            return;
        }
        connection.send(request.createReply(summary ? summary->text() : QString()));
    };
    manager_.restoreWorkspace(*workspace, false, [self, workspace = *workspace, force, answer](
                                                     std::optional<WorkspaceError> error) mutable {
        if (!error || !force || !self)
            return answer(error);
        self->manager_.restoreWorkspace(workspace, true, answer);
    });
}

void WorkspaceBusObject::Delete(const QString& name)
{
    const std::optional<WorkspaceConfiguration> workspace = newestNamed(manager_, name);
    if (!workspace) {
        sendErrorReply(errorName, notFound(name));
        return;
    }
    if (const auto error = manager_.deleteWorkspace(*workspace))
        sendErrorReply(errorName, error->description());
}

QString WorkspaceBusObject::Limitation() { return manager_.limitation(); }

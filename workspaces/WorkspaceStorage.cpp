#include "workspaces/WorkspaceStorage.h"

#include "common/PrivateFile.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "workspaces/WorkspaceCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString WorkspaceStorage::defaultStorageDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Parlovox/Workspaces");
}

WorkspaceStorage::WorkspaceStorage(const QString& storageDirectory, Clock& clock, QObject* parent)
    : QObject(parent)
    , storageDirectory_(storageDirectory)
    , clock_(clock)
{
    QDir().mkpath(storageDirectory_);
    loadWorkspaces();
}

QString WorkspaceStorage::filePath() const
{
    return QDir(storageDirectory_).filePath(workspacesFileName);
}

void WorkspaceStorage::loadWorkspaces()
{
    const QString path = filePath();
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("📂 Loading workspaces from: ") + path;
    if (!QFileInfo::exists(path)) {
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("ℹ️ No workspaces file found, starting fresh");
        workspaces_.clear();
        emit workspacesChanged();
        return;
    }

    // A file left readable by others (older versions, another tool) is made private now, not at the next save.
    PrivateFile::restrict(path);
    QString error;
    std::optional<WorkspaceList> loaded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            error = file.errorString();
        else
            loaded = WorkspaceCodec::decode(bytes, &error);
    }

    if (!loaded) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("❌ Failed to load workspaces: ") + error;
        // The next save replaces the file; keep what was there for the user.
        keepCopyOfUnreadableFile();
        workspaces_.clear();
        emit workspacesChanged();
        return;
    }

    workspaces_ = std::move(*loaded);
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Loaded %1 workspace(s)").arg(workspaces_.size());
    for (const WorkspaceConfiguration& workspace : std::as_const(workspaces_)) {
        // One multi-arg call: a "%1" inside the name stays as typed.
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  📦 %1: %2 windows, %3 monitor(s)")
                      .arg(workspace.name, QString::number(workspace.windows.size()),
                           QString::number(workspace.monitors.size()));
    }
    emit workspacesChanged();
}

void WorkspaceStorage::keepCopyOfUnreadableFile()
{
    // Each start reads the same unreadable file until the next save; one copy is enough.
    QFile current(filePath());
    if (current.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = current.readAll();
        const QDir directory(storageDirectory_);
        const QStringList copies = directory.entryList({workspacesFileName + QStringLiteral(".corrupt-*")}, QDir::Files);
        for (const QString& name : copies) {
            QFile copy(directory.filePath(name));
            if (copy.size() == bytes.size() && copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes) {
                qCWarning(lcWorkspaces).noquote() << QStringLiteral("ℹ️ A copy of the unreadable workspaces file is already kept at: ")
                          + copy.fileName();
                return;
            }
        }
    }

    const QString stamp = clock_.now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = filePath() + QStringLiteral(".corrupt-") + stamp;
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QStringLiteral("-%1").arg(n);

    QFile file(filePath());
    if (file.copy(target) && PrivateFile::restrict(target))
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("⚠️ Kept a copy of the unreadable workspaces file at: ") + target;
    else
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("❌ Could not keep a copy of the unreadable workspaces file: ") + file.errorString();
}

qsizetype WorkspaceStorage::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < workspaces_.size(); ++i) {
        if (workspaces_.at(i).id == id)
            return i;
    }
    return -1;
}

std::optional<WorkspaceError> WorkspaceStorage::saveWorkspace(const WorkspaceConfiguration& workspace)
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("💾 Saving workspace: ") + workspace.name;
    const qsizetype index = indexOf(workspace.id);
    if (index >= 0) {
        workspaces_[index] = workspace;
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ✏️ Updated existing workspace");
    } else {
        workspaces_.append(workspace);
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ➕ Added new workspace");
    }
    emit workspacesChanged();

    if (auto error = persist())
        return error;
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Workspace saved successfully");
    return std::nullopt;
}

std::optional<WorkspaceError> WorkspaceStorage::deleteWorkspace(const WorkspaceConfiguration& workspace)
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🗑️ Deleting workspace: ") + workspace.name;
    const qsizetype removed =
        workspaces_.removeIf([&](const WorkspaceConfiguration& entry) { return entry.id == workspace.id; });
    if (removed > 0)
        emit workspacesChanged();

    if (auto error = persist())
        return error;
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Workspace deleted");
    return std::nullopt;
}

std::optional<WorkspaceError> WorkspaceStorage::updateLastUsed(const WorkspaceConfiguration& workspace)
{
    const qsizetype index = indexOf(workspace.id);
    if (index < 0)
        return WorkspaceError::workspaceNotFound();
    workspaces_[index].lastUsed = clock_.now().toUTC();
    emit workspacesChanged();

    if (auto error = persist())
        return error;
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🕒 Updated last used timestamp for: ") + workspaces_.at(index).name;
    return std::nullopt;
}

std::optional<WorkspaceError> WorkspaceStorage::persist()
{
    QString error;
    if (const auto bytes = WorkspaceCodec::encode(workspaces_, &error)) {
        if (PrivateFile::write(filePath(), *bytes, &error)) {
            qCInfo(lcWorkspaces).noquote() << QStringLiteral("💾 Workspaces persisted to disk");
            return std::nullopt;
        }
    }
    if (error.isEmpty())
        error = QStringLiteral("Unknown error");
    qCWarning(lcWorkspaces).noquote() << QStringLiteral("❌ Failed to persist workspaces: ") + error;
    return WorkspaceError::saveFailed(error);
}

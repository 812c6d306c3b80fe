#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

class QDBusArgument;
class WorkspaceManager;

// One saved workspace as the bus lists it: (name, windows, monitors, createdAt).
struct WorkspaceBusSummary {
    QString name;
    int windows = 0;
    int monitors = 0;
    QString createdAt;  // ISO 8601, UTC
};
QDBusArgument& operator<<(QDBusArgument& argument, const WorkspaceBusSummary& summary);
const QDBusArgument& operator>>(const QDBusArgument& argument, WorkspaceBusSummary& summary);

// The workspace operations on the session bus, for parlovox-ctl and scripts.
// Workspaces are named by name; of several with one name the newest is meant.
// Failures are error replies whose message is the user-facing description.
class WorkspaceBusObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parlovox.Parlovox.Workspaces")

public:
    static inline const QString objectPath = QStringLiteral("/org/parlovox/Parlovox/Workspaces");
    static inline const QString interfaceName = QStringLiteral("org.parlovox.Parlovox.Workspaces");
    static inline const QString errorName = QStringLiteral("org.parlovox.Parlovox.Workspaces.Error");

    explicit WorkspaceBusObject(WorkspaceManager& manager, QObject* parent = nullptr);

public slots:
    // Newest first. Signature a(siis).
    Q_SCRIPTABLE QList<WorkspaceBusSummary> List();
    // The saved workspace's summary ("3 windows across 1 monitor(s)").
    Q_SCRIPTABLE QString Save(const QString& name);
    // The generated name.
    Q_SCRIPTABLE QString QuickSave();
    // Answers when the restore has ended, with what came back ("3/3 windows, 2/2
    // terminal folders"); a restore that brought back less is an error reply
    // with those numbers. A first attempt that fails is retried forced (plain,
    // no scaling) only when force is set, as "Restore Anyway".
    Q_SCRIPTABLE void Restore(const QString& name, bool force);
    Q_SCRIPTABLE void Delete(const QString& name);
    // What this desktop keeps out of reach, in plain words; empty when nothing.
    Q_SCRIPTABLE QString Limitation();

private:
    WorkspaceManager& manager_;
};

Q_DECLARE_METATYPE(WorkspaceBusSummary)

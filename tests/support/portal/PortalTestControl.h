#pragma once

#include "PortalShortcut.h"

#include <QDBusContext>
#include <QObject>
#include <QStringList>

class GlobalShortcutsBackend;

// What a test does to the stand-in portal, on /org/parlovox/Test/Portal.
class PortalTestControl : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parlovox.Test.Portal")
public:
    static inline const QString objectPath = QStringLiteral("/org/parlovox/Test/Portal");

    explicit PortalTestControl(GlobalShortcutsBackend& backend, QObject* parent = nullptr);

public slots:
    // Presses and releases the shortcut; an error when no open session bound it.
    int Activate(const QString& shortcutId);
    void SetRefuse(bool refuse);
    void SetSilent(bool silent);
    PortalShortcuts Bound() const;
    QStringList Sessions() const;
    int CloseSessions();

private:
    GlobalShortcutsBackend& m_backend;
};

#pragma once

#include "platform/linux/portal/PortalTypes.h"

#include <QDBusContext>
#include <QObject>
#include <QStringList>

class GlobalShortcutsBackend;
class RemoteDesktopBackend;
class RequestAnswerer;

// What a test does to the stand-in portal, on /org/parlovox/Test/Portal.
class PortalTestControl : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parlovox.Test.Portal")
public:
    static inline const QString objectPath = QStringLiteral("/org/parlovox/Test/Portal");

    PortalTestControl(RequestAnswerer& answerer, GlobalShortcutsBackend& shortcuts, RemoteDesktopBackend& remote,
                      QObject* parent = nullptr);

public slots:
    // Presses and releases the shortcut; an error when no open session bound it.
    int Activate(const QString& shortcutId);
    // BindShortcuts and RemoteDesktop.Start answer 1 (cancelled).
    void SetRefuse(bool refuse);
    // No request is answered any more.
    void SetSilent(bool silent);
    PortalShortcuts Bound() const;
    // Open GlobalShortcuts sessions.
    QStringList Sessions() const;
    // The desktop ends every session of both interfaces; returns how many.
    int CloseSessions();
    // Keys sent through started remote desktop sessions with a keyboard.
    KeysymEvents Keysyms() const;

private:
    RequestAnswerer& m_answerer;
    GlobalShortcutsBackend& m_shortcuts;
    RemoteDesktopBackend& m_remote;
};

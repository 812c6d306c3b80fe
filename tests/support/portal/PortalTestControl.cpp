#include "PortalTestControl.h"

#include "GlobalShortcutsBackend.h"
#include "RemoteDesktopBackend.h"
#include "RequestAnswerer.h"

PortalTestControl::PortalTestControl(RequestAnswerer& answerer, GlobalShortcutsBackend& shortcuts,
                                     RemoteDesktopBackend& remote, QObject* parent)
    : QObject(parent), m_answerer(answerer), m_shortcuts(shortcuts), m_remote(remote)
{
}

int PortalTestControl::Activate(const QString& shortcutId)
{
    const int signalled = m_shortcuts.activate(shortcutId);
    if (signalled == 0 && calledFromDBus())
        sendErrorReply(QStringLiteral("org.parlovox.Test.Error.NotBound"),
                       QStringLiteral("No open session bound the shortcut \"%1\"").arg(shortcutId));
    return signalled;
}

void PortalTestControl::SetRefuse(bool refuse)
{
    m_answerer.setRefuse(refuse);
}

void PortalTestControl::SetSilent(bool silent)
{
    m_answerer.setSilent(silent);
}

PortalShortcuts PortalTestControl::Bound() const
{
    return m_shortcuts.lastBound();
}

QStringList PortalTestControl::Sessions() const
{
    return m_shortcuts.openSessions();
}

int PortalTestControl::CloseSessions()
{
    return m_shortcuts.closeSessions() + m_remote.closeSessions();
}

KeysymEvents PortalTestControl::Keysyms() const
{
    return m_remote.keysyms();
}

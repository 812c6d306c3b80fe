#include "PortalTestControl.h"

#include "GlobalShortcutsBackend.h"

PortalTestControl::PortalTestControl(GlobalShortcutsBackend& backend, QObject* parent)
    : QObject(parent), m_backend(backend)
{
}

int PortalTestControl::Activate(const QString& shortcutId)
{
    const int signalled = m_backend.activate(shortcutId);
    if (signalled == 0 && calledFromDBus())
        sendErrorReply(QStringLiteral("org.parlovox.Test.Error.NotBound"),
                       QStringLiteral("No open session bound the shortcut \"%1\"").arg(shortcutId));
    return signalled;
}

void PortalTestControl::SetRefuse(bool refuse)
{
    m_backend.setRefuse(refuse);
}

void PortalTestControl::SetSilent(bool silent)
{
    m_backend.setSilent(silent);
}

PortalShortcuts PortalTestControl::Bound() const
{
    return m_backend.lastBound();
}

QStringList PortalTestControl::Sessions() const
{
    return m_backend.openSessions();
}

int PortalTestControl::CloseSessions()
{
    return m_backend.closeSessions();
}

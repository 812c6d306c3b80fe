#pragma once

#include "PortalBackend.h"
#include "platform/linux/portal/PortalTypes.h"

#include <QElapsedTimer>
#include <QMap>
#include <QStringList>

class RequestAnswerer;

// org.freedesktop.impl.portal.GlobalShortcuts as a desktop offers it to the
// xdg-desktop-portal front end. The test control plays the user: presses a
// bound key, declines the dialog, or lets the desktop hang.
class GlobalShortcutsBackend : public PortalBackend {
public:
    explicit GlobalShortcutsBackend(RequestAnswerer& answerer);

    QString interfaceName() const override;
    QString introspection() const override;
    QVariantMap properties() const override;
    bool handle(const QDBusMessage& message) override;
    bool ownsSession(const QString& path) const override { return m_sessions.contains(path); }
    void closeSession(const QString& path) override;

    // Activated then Deactivated for every open session that bound the id;
    // returns how many sessions were signalled.
    int activate(const QString& shortcutId);
    // The shortcuts of the latest BindShortcuts, as the front end passed them.
    PortalShortcuts lastBound() const { return m_lastBound; }
    QStringList openSessions() const { return m_sessions.keys(); }
    // The desktop ends every session (Session.Closed); returns how many.
    int closeSessions();

private:
    void createSession(const QDBusMessage& message);
    void bindShortcuts(const QDBusMessage& message);
    void listShortcuts(const QDBusMessage& message);
    void emitShortcutSignal(const QString& name, const QString& session, const QString& shortcutId);

    RequestAnswerer& m_answerer;
    QMap<QString, PortalShortcuts> m_sessions;  // session path -> bound shortcuts
    PortalShortcuts m_lastBound;
    QElapsedTimer m_clock;
};

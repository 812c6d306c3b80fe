#pragma once

#include "PortalShortcut.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMap>
#include <QStringList>

// org.freedesktop.impl.portal.GlobalShortcuts as a desktop would offer it to the
// xdg-desktop-portal front end, with its sessions (org.freedesktop.impl.portal.Session)
// on the paths the front end chooses below /org/freedesktop/portal/desktop.
// The test control drives what a user would do: press a key, refuse, ignore.
class GlobalShortcutsBackend : public QDBusVirtualObject {
    Q_OBJECT
public:
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");

    explicit GlobalShortcutsBackend(const QDBusConnection& connection, QObject* parent = nullptr);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // BindShortcuts answers 1 (cancelled), as when the user declines the dialog.
    void setRefuse(bool refuse) { m_refuse = refuse; }
    // CreateSession, BindShortcuts and ListShortcuts are never answered.
    void setSilent(bool silent) { m_silent = silent; }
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
    void closeSession(const QDBusMessage& message);
    void answerProperties(const QDBusMessage& message);
    void respond(const QDBusMessage& message, uint response, const QVariantMap& results = {});
    void emitShortcutSignal(const QString& name, const QString& session, const QString& shortcutId);
    bool keepUnanswered(const QDBusMessage& message);

    QDBusConnection m_connection;
    QMap<QString, PortalShortcuts> m_sessions;  // session path -> bound shortcuts
    PortalShortcuts m_lastBound;
    QList<QDBusMessage> m_unanswered;
    QElapsedTimer m_clock;
    bool m_refuse = false;
    bool m_silent = false;
};

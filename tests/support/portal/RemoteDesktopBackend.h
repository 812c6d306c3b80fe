#pragma once

#include "PortalBackend.h"
#include "platform/linux/portal/PortalTypes.h"

#include <QMap>

class RequestAnswerer;

// org.freedesktop.impl.portal.RemoteDesktop with a keyboard and a pointer:
// sessions start without a dialog (or are declined, when told to refuse), and
// the keys sent through them are recorded instead of typed.
class RemoteDesktopBackend : public PortalBackend {
public:
    explicit RemoteDesktopBackend(RequestAnswerer& answerer) : m_answerer(answerer) {}

    QString interfaceName() const override;
    QString introspection() const override;
    QVariantMap properties() const override;
    bool handle(const QDBusMessage& message) override;
    bool ownsSession(const QString& path) const override { return m_sessions.contains(path); }
    void closeSession(const QString& path) override { m_sessions.remove(path); }

    // Every NotifyKeyboardKeysym of every session, in order.
    KeysymEvents keysyms() const { return m_keysyms; }
    int closeSessions();

private:
    struct Session {
        uint devices = 0;
        bool started = false;
    };

    RequestAnswerer& m_answerer;
    QMap<QString, Session> m_sessions;
    KeysymEvents m_keysyms;
};

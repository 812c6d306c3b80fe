#pragma once

#include <QDBusMessage>
#include <QString>
#include <QVariantMap>

// One org.freedesktop.impl.portal.* interface of the stand-in desktop, served
// on /org/freedesktop/portal/desktop with its sessions below it.
class PortalBackend {
public:
    virtual ~PortalBackend() = default;
    virtual QString interfaceName() const = 0;
    virtual QString introspection() const = 0;
    virtual QVariantMap properties() const = 0;
    // False when the message is not one of this interface's methods.
    virtual bool handle(const QDBusMessage& message) = 0;
    virtual bool ownsSession(const QString& path) const = 0;
    // The front end closes a session (org.freedesktop.impl.portal.Session.Close).
    virtual void closeSession(const QString& path) = 0;
};

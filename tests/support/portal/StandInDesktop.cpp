#include "StandInDesktop.h"

#include "PortalBackend.h"
#include "RequestAnswerer.h"

#include <QDBusError>
#include <QDBusVariant>

#include <algorithm>

namespace {
const QString sessionInterface = QStringLiteral("org.freedesktop.impl.portal.Session");
const QString requestInterface = QStringLiteral("org.freedesktop.impl.portal.Request");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
}  // namespace

StandInDesktop::StandInDesktop(RequestAnswerer& answerer, QList<PortalBackend*> backends, QObject* parent)
    : QDBusVirtualObject(parent), m_answerer(answerer), m_backends(std::move(backends))
{
}

QString StandInDesktop::introspect(const QString& path) const
{
    if (path == objectPath) {
        QString xml;
        for (const PortalBackend* backend : m_backends)
            xml += backend->introspection();
        return xml;
    }
    const bool session = std::any_of(m_backends.cbegin(), m_backends.cend(),
                                     [&](const PortalBackend* b) { return b->ownsSession(path); });
    return session ? QStringLiteral("  <interface name=\"org.freedesktop.impl.portal.Session\">\n"
                                    "    <method name=\"Close\"/>\n    <signal name=\"Closed\"/>\n  </interface>\n")
                   : QString();
}

bool StandInDesktop::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    const QString interface = message.interface();
    if (message.path() == objectPath) {
        if (interface == propertiesInterface) {
            answerProperties(message);
            return true;
        }
        PortalBackend* backend = backendFor(interface);
        return backend && backend->handle(message);
    }
    if (interface == sessionInterface && message.member() == u"Close") {
        for (PortalBackend* backend : m_backends) {
            if (backend->ownsSession(message.path())) {
                backend->closeSession(message.path());
                m_answerer.send(message.createReply());
                return true;
            }
        }
        return false;
    }
    if (interface == requestInterface && message.member() == u"Close") {
        // The front end gave up on a request; nothing of it is kept here.
        m_answerer.send(message.createReply());
        return true;
    }
    return false;
}

void StandInDesktop::answerProperties(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    const PortalBackend* backend = backendFor(args.value(0).toString());
    if (!backend) {
        m_answerer.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such interface")));
        return;
    }
    const QVariantMap all = backend->properties();
    if (message.member() == u"GetAll") {
        m_answerer.send(message.createReply(QVariant::fromValue(all)));
    } else if (message.member() == u"Get" && all.contains(args.value(1).toString())) {
        m_answerer.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(args.value(1).toString())))));
    } else {
        m_answerer.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Read-only or unknown property")));
    }
}

PortalBackend* StandInDesktop::backendFor(const QString& interface) const
{
    const auto it = std::find_if(m_backends.cbegin(), m_backends.cend(),
                                 [&](const PortalBackend* b) { return b->interfaceName() == interface; });
    return it == m_backends.cend() ? nullptr : *it;
}

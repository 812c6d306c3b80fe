#include "GlobalShortcutsBackend.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDebug>

namespace {
const QString shortcutsInterface = QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");
const QString sessionInterface = QStringLiteral("org.freedesktop.impl.portal.Session");
const QString requestInterface = QStringLiteral("org.freedesktop.impl.portal.Request");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr uint interfaceVersion = 1;

// Signatures from the interface XML of xdg-desktop-portal.
const QString shortcutsXml = QStringLiteral(R"xml(  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/>
      <arg type="a(sa{sv})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
)xml");
const QString sessionXml = QStringLiteral(R"xml(  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
  </interface>
)xml");

QString pathArgument(const QDBusMessage& message, int index)
{
    return message.arguments().value(index).value<QDBusObjectPath>().path();
}
}  // namespace

GlobalShortcutsBackend::GlobalShortcutsBackend(const QDBusConnection& connection, QObject* parent)
    : QDBusVirtualObject(parent), m_connection(connection)
{
    m_clock.start();
}

QString GlobalShortcutsBackend::introspect(const QString& path) const
{
    if (path == objectPath)
        return shortcutsXml;
    if (m_sessions.contains(path))
        return sessionXml;
    return {};
}

bool GlobalShortcutsBackend::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    const QString interface = message.interface();
    const QString member = message.member();
    const QString signature = message.signature();
    if (message.path() == objectPath) {
        if (interface == shortcutsInterface && member == u"CreateSession" && signature == u"oosa{sv}")
            createSession(message);
        else if (interface == shortcutsInterface && member == u"BindShortcuts" && signature == u"ooa(sa{sv})sa{sv}")
            bindShortcuts(message);
        else if (interface == shortcutsInterface && member == u"ListShortcuts" && signature == u"oo")
            listShortcuts(message);
        else if (interface == propertiesInterface)
            answerProperties(message);
        else
            return false;
        return true;
    }
    if (interface == sessionInterface && member == u"Close" && m_sessions.contains(message.path())) {
        closeSession(message);
        return true;
    }
    if (interface == requestInterface && member == u"Close") {
        // The front end gave up on a request; nothing of it is kept here.
        m_connection.send(message.createReply());
        return true;
    }
    return false;
}

int GlobalShortcutsBackend::activate(const QString& shortcutId)
{
    int signalled = 0;
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        const bool bound = std::any_of(it.value().cbegin(), it.value().cend(),
                                       [&](const PortalShortcut& s) { return s.id == shortcutId; });
        if (!bound)
            continue;
        emitShortcutSignal(QStringLiteral("Activated"), it.key(), shortcutId);
        emitShortcutSignal(QStringLiteral("Deactivated"), it.key(), shortcutId);
        ++signalled;
    }
    return signalled;
}

int GlobalShortcutsBackend::closeSessions()
{
    const QStringList paths = m_sessions.keys();
    for (const QString& path : paths) {
        m_connection.send(QDBusMessage::createSignal(path, sessionInterface, QStringLiteral("Closed")));
        m_sessions.remove(path);
    }
    return int(paths.size());
}

void GlobalShortcutsBackend::createSession(const QDBusMessage& message)
{
    const QString session = pathArgument(message, 1);
    qInfo().noquote() << "CreateSession" << session << "for" << message.arguments().value(2).toString();
    if (keepUnanswered(message))
        return;
    if (!session.startsWith(objectPath + u'/') || m_sessions.contains(session)) {
        respond(message, 2);
        return;
    }
    m_sessions.insert(session, {});
    respond(message, 0);
}

void GlobalShortcutsBackend::bindShortcuts(const QDBusMessage& message)
{
    const QString session = pathArgument(message, 1);
    const auto shortcuts = qdbus_cast<PortalShortcuts>(message.arguments().value(2));
    QStringList ids;
    for (const PortalShortcut& shortcut : shortcuts)
        ids << shortcut.id;
    qInfo().noquote() << "BindShortcuts" << session << ids.join(u',');
    m_lastBound = shortcuts;
    if (keepUnanswered(message))
        return;
    if (!m_sessions.contains(session)) {
        respond(message, 2);
        return;
    }
    if (m_refuse) {
        respond(message, 1);
        return;
    }
    PortalShortcuts granted;
    for (const PortalShortcut& shortcut : shortcuts) {
        const QString trigger = shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
        granted.append({shortcut.id,
                        {{QStringLiteral("description"), shortcut.properties.value(QStringLiteral("description"))},
                         {QStringLiteral("trigger_description"), trigger}}});
    }
    m_sessions[session] = granted;
    respond(message, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(granted)}});
}

void GlobalShortcutsBackend::listShortcuts(const QDBusMessage& message)
{
    const QString session = pathArgument(message, 1);
    if (keepUnanswered(message))
        return;
    if (!m_sessions.contains(session)) {
        respond(message, 2);
        return;
    }
    respond(message, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(m_sessions.value(session))}});
}

void GlobalShortcutsBackend::closeSession(const QDBusMessage& message)
{
    qInfo().noquote() << "Session.Close" << message.path();
    m_sessions.remove(message.path());
    m_connection.send(message.createReply());
}

void GlobalShortcutsBackend::answerProperties(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    const QString interface = args.value(0).toString();
    if (interface != shortcutsInterface) {
        m_connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such interface")));
        return;
    }
    if (message.member() == u"GetAll") {
        const QVariantMap all{{QStringLiteral("version"), interfaceVersion}};
        m_connection.send(message.createReply(QVariant::fromValue(all)));
    } else if (message.member() == u"Get" && args.value(1).toString() == u"version") {
        m_connection.send(message.createReply(QVariant::fromValue(QDBusVariant(interfaceVersion))));
    } else {
        m_connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Read-only or unknown property")));
    }
}

void GlobalShortcutsBackend::respond(const QDBusMessage& message, uint response, const QVariantMap& results)
{
    m_connection.send(message.createReply({response, results}));
}

void GlobalShortcutsBackend::emitShortcutSignal(const QString& name, const QString& session, const QString& shortcutId)
{
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, shortcutsInterface, name);
    signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcutId
           << QVariant::fromValue(qulonglong(m_clock.elapsed())) << QVariantMap();
    m_connection.send(signal);
}

bool GlobalShortcutsBackend::keepUnanswered(const QDBusMessage& message)
{
    if (!m_silent)
        return false;
    message.setDelayedReply(true);
    m_unanswered.append(message);
    return true;
}

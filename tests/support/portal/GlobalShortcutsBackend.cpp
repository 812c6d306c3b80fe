#include "GlobalShortcutsBackend.h"

#include "RequestAnswerer.h"
#include "StandInDesktop.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDebug>

#include <algorithm>

namespace {
const QString interface = QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");

QString pathArgument(const QDBusMessage& message, int index)
{
    return message.arguments().value(index).value<QDBusObjectPath>().path();
}
}  // namespace

GlobalShortcutsBackend::GlobalShortcutsBackend(RequestAnswerer& answerer) : m_answerer(answerer)
{
    m_clock.start();
}

QString GlobalShortcutsBackend::interfaceName() const
{
    return interface;
}

// Signatures from the interface XML of xdg-desktop-portal.
QString GlobalShortcutsBackend::introspection() const
{
    return QStringLiteral(R"xml(  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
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
}

QVariantMap GlobalShortcutsBackend::properties() const
{
    return {{QStringLiteral("version"), 1u}};
}

bool GlobalShortcutsBackend::handle(const QDBusMessage& message)
{
    const QString member = message.member();
    const QString signature = message.signature();
    if (member == u"CreateSession" && signature == u"oosa{sv}")
        createSession(message);
    else if (member == u"BindShortcuts" && signature == u"ooa(sa{sv})sa{sv}")
        bindShortcuts(message);
    else if (member == u"ListShortcuts" && signature == u"oo")
        listShortcuts(message);
    else
        return false;
    return true;
}

void GlobalShortcutsBackend::closeSession(const QString& path)
{
    qInfo().noquote() << "GlobalShortcuts session closed" << path;
    m_sessions.remove(path);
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
        m_answerer.send(QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.impl.portal.Session"),
                                                   QStringLiteral("Closed")));
        m_sessions.remove(path);
    }
    return int(paths.size());
}

void GlobalShortcutsBackend::createSession(const QDBusMessage& message)
{
    const QString session = pathArgument(message, 1);
    qInfo().noquote() << "GlobalShortcuts.CreateSession" << session << "for" << message.arguments().value(2).toString();
    if (m_answerer.withhold(message))
        return;
    if (!session.startsWith(StandInDesktop::objectPath + u'/') || m_sessions.contains(session)) {
        m_answerer.respond(message, 2);
        return;
    }
    m_sessions.insert(session, {});
    m_answerer.respond(message, 0);
}

void GlobalShortcutsBackend::bindShortcuts(const QDBusMessage& message)
{
    const QString session = pathArgument(message, 1);
    const auto shortcuts = qdbus_cast<PortalShortcuts>(message.arguments().value(2));
    QStringList ids;
    for (const PortalShortcut& shortcut : shortcuts)
        ids << shortcut.id;
    qInfo().noquote() << "GlobalShortcuts.BindShortcuts" << session << ids.join(u',');
    m_lastBound = shortcuts;
    if (m_answerer.withhold(message))
        return;
    if (!m_sessions.contains(session)) {
        m_answerer.respond(message, 2);
        return;
    }
    if (m_answerer.refuses()) {
        m_answerer.respond(message, 1);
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
    m_answerer.respond(message, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(granted)}});
}

void GlobalShortcutsBackend::listShortcuts(const QDBusMessage& message)
{
    const QString session = pathArgument(message, 1);
    if (m_answerer.withhold(message))
        return;
    if (!m_sessions.contains(session)) {
        m_answerer.respond(message, 2);
        return;
    }
    m_answerer.respond(message, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(m_sessions.value(session))}});
}

void GlobalShortcutsBackend::emitShortcutSignal(const QString& name, const QString& session, const QString& shortcutId)
{
    QDBusMessage signal = QDBusMessage::createSignal(StandInDesktop::objectPath, interface, name);
    signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcutId
           << QVariant::fromValue(qulonglong(m_clock.elapsed())) << QVariantMap();
    m_answerer.send(signal);
}

#include "RemoteDesktopBackend.h"

#include "RequestAnswerer.h"

#include <QDBusObjectPath>
#include <QDebug>

namespace {
constexpr uint keyboard = 1;
constexpr uint pointer = 2;
constexpr uint availableDevices = keyboard | pointer;

QString pathArgument(const QDBusMessage& message, int index)
{
    return message.arguments().value(index).value<QDBusObjectPath>().path();
}
}  // namespace

QString RemoteDesktopBackend::interfaceName() const
{
    return QStringLiteral("org.freedesktop.impl.portal.RemoteDesktop");
}

// The part of the interface XML of xdg-desktop-portal the stand-in serves; the
// other Notify methods are accepted and ignored.
QString RemoteDesktopBackend::introspection() const
{
    return QStringLiteral(R"xml(  <interface name="org.freedesktop.impl.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="SelectDevices">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="NotifyKeyboardKeysym">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="i" name="keysym" direction="in"/>
      <arg type="u" name="state" direction="in"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
)xml");
}

QVariantMap RemoteDesktopBackend::properties() const
{
    return {{QStringLiteral("AvailableDeviceTypes"), availableDevices}, {QStringLiteral("version"), 1u}};
}

bool RemoteDesktopBackend::handle(const QDBusMessage& message)
{
    const QString member = message.member();
    const QString signature = message.signature();
    const QVariantList args = message.arguments();
    if (member == u"CreateSession" && signature == u"oosa{sv}") {
        const QString session = pathArgument(message, 1);
        qInfo().noquote() << "RemoteDesktop.CreateSession" << session;
        if (m_answerer.withhold(message))
            return true;
        if (m_sessions.contains(session)) {
            m_answerer.respond(message, 2);
            return true;
        }
        m_sessions.insert(session, {});
        m_answerer.respond(message, 0);
    } else if (member == u"SelectDevices" && signature == u"oosa{sv}") {
        const QString session = pathArgument(message, 1);
        if (m_answerer.withhold(message))
            return true;
        if (!m_sessions.contains(session)) {
            m_answerer.respond(message, 2);
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
        m_sessions[session].devices = options.value(QStringLiteral("types"), availableDevices).toUInt() & availableDevices;
        m_answerer.respond(message, 0);
    } else if (member == u"Start" && signature == u"oossa{sv}") {
        const QString session = pathArgument(message, 1);
        qInfo().noquote() << "RemoteDesktop.Start" << session;
        if (m_answerer.withhold(message))
            return true;
        if (!m_sessions.contains(session)) {
            m_answerer.respond(message, 2);
            return true;
        }
        if (m_answerer.refuses()) {
            m_answerer.respond(message, 1);
            return true;
        }
        m_sessions[session].started = true;
        m_answerer.respond(message, 0, {{QStringLiteral("devices"), m_sessions[session].devices}});
    } else if (member == u"NotifyKeyboardKeysym" && signature == u"oa{sv}iu") {
        const Session session = m_sessions.value(pathArgument(message, 0));
        if (session.started && (session.devices & keyboard))
            m_keysyms.append({args.value(2).toInt(), args.value(3).toUInt()});
        m_answerer.send(message.createReply());
    } else if (member.startsWith(u"Notify")) {
        m_answerer.send(message.createReply());
    } else {
        return false;
    }
    return true;
}

int RemoteDesktopBackend::closeSessions()
{
    const QStringList paths = m_sessions.keys();
    for (const QString& path : paths) {
        m_answerer.send(QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.impl.portal.Session"),
                                                   QStringLiteral("Closed")));
        m_sessions.remove(path);
    }
    return int(paths.size());
}

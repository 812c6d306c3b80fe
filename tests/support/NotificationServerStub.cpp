#include "tests/support/NotificationServerStub.h"

#include <QDBusMessage>

namespace {
const char* const connectionName = "parlovox-test-notification-server";
}

NotificationServerStub::NotificationServerStub()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    registered_ = bus_.registerObject("/org/freedesktop/Notifications", this, QDBusConnection::ExportAllSlots)
                  && bus_.registerService("org.freedesktop.Notifications");
}

NotificationServerStub::~NotificationServerStub()
{
    bus_.unregisterService("org.freedesktop.Notifications");
    bus_.unregisterObject("/org/freedesktop/Notifications");
    QDBusConnection::disconnectFromBus(connectionName);
}

uint NotificationServerStub::Notify(const QString& appName, uint replacesId, const QString&, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap& hints,
                                    int expireTimeout)
{
    if (!refuseWith.isEmpty()) {
        sendErrorReply(QDBusError::Failed, refuseWith);
        return 0;
    }
    // Like a real server: replaces_id 0 asks for a new notification.
    const uint id = replacesId != 0 ? replacesId : nextId_++;
    calls.append({appName, replacesId, summary, body, hints, expireTimeout, id, actions});
    return id;
}

void NotificationServerStub::invokeAction(uint id, const QString& key)
{
    auto signal = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                             "ActionInvoked");
    signal << id << key;
    bus_.send(signal);
}

void NotificationServerStub::close(uint id)
{
    auto signal = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                             "NotificationClosed");
    signal << id << 2u;  // dismissed by the user
    bus_.send(signal);
}

QString NotificationServerStub::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = "Parlovox tests";
    version = "1";
    specVersion = "1.2";
    return "notification-server-stub";
}

QStringList NotificationServerStub::GetCapabilities()
{
    return capabilities;
}

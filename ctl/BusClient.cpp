#include "ctl/BusClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

BusClient::~BusClient()
{
    // Qt's bus thread goes on handling an error reply (a time-out too) after the
    // caller has it; were the program to end meanwhile, that would print warnings
    // about types already gone. One more round trip waits for it.
    if (!callFailed_)
        return;
    const QDBusMessage getId = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetId"));
    QDBusConnection::sessionBus().call(getId, QDBus::Block, 1000);
}

bool BusClient::isRunning() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(serviceName);
    return registered.isValid() && registered.value();
}

QDBusMessage BusClient::call(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments, std::chrono::milliseconds timeout) const
{
    QDBusMessage request = QDBusMessage::createMethodCall(serviceName, path, interface, method);
    request.setArguments(arguments);
    QDBusMessage reply = QDBusConnection::sessionBus().call(request, QDBus::Block, static_cast<int>(timeout.count()));
    callFailed_ = callFailed_ || reply.type() != QDBusMessage::ReplyMessage;
    return reply;
}

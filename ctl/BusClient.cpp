#include "ctl/BusClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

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
    return QDBusConnection::sessionBus().call(request, QDBus::Block, static_cast<int>(timeout.count()));
}

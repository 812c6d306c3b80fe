#include "app/SessionBusService.h"

#include "app/AppBusObject.h"
#include "platform/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

SessionBusService::SessionBusService(QDBusConnection connection)
    : connection_(std::move(connection))
{
}

SessionBusService::~SessionBusService()
{
    for (const QString& path : std::as_const(paths_))
        connection_.unregisterObject(path);
    if (registered_)
        connection_.unregisterService(serviceName);
}

bool SessionBusService::addObject(const QString& path, QObject* object)
{
    if (!connection_.isConnected())
        return false;
    if (!connection_.registerObject(path, object, QDBusConnection::ExportScriptableSlots)) {
        qCWarning(lcApp).noquote() << QString::fromUtf8("⚠️ Session bus: could not export ") + path + QStringLiteral(": ")
                  + connection_.lastError().message();
        return false;
    }
    paths_.append(path);
    return true;
}

SessionBusService::Claim SessionBusService::start()
{
    if (!connection_.isConnected()) {
        qCWarning(lcApp).noquote() << QString::fromUtf8("⚠️ No session bus: parlovox-ctl cannot reach this instance");
        return Claim::noBus;
    }
    // Without queueing: a second instance must not take the name over later.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = connection_.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        qCWarning(lcApp).noquote() << QString::fromUtf8("⚠️ Session bus name %1 is taken (is Parlovox running twice?)").arg(serviceName);
        return Claim::taken;
    }
    registered_ = true;
    qCInfo(lcApp).noquote() << QString::fromUtf8("🔌 Session bus: ") + serviceName;
    return Claim::claimed;
}

QString SessionBusService::showRunningInstance(int timeoutMs)
{
    QDBusMessage request = QDBusMessage::createMethodCall(serviceName, AppBusObject::objectPath,
                                                          AppBusObject::interfaceName, QStringLiteral("ShowWindow"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(request, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? QString() : reply.errorMessage();
}

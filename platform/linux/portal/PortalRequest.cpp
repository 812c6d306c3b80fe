#include "platform/linux/portal/PortalRequest.h"

#include "platform/Clock.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUuid>

namespace {
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
}

PortalRequest::PortalRequest(QDBusConnection bus, Done done)
    : bus_(std::move(bus))
    , done_(std::move(done))
{
}

QString PortalRequest::requestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    return objectPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

QString PortalRequest::newToken()
{
    return QStringLiteral("parlovox_") + QUuid::createUuid().toString(QUuid::Id128);
}

void PortalRequest::send(QDBusConnection bus, Clock& clock, std::chrono::milliseconds bound, const QString& interface,
                         const QString& method, QVariantList arguments, QVariantMap options, Done done)
{
    if (!bus.isConnected()) {
        done(2, {}, QStringLiteral("no session bus"));
        return;
    }
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    // Owned by itself until it finishes.
    auto* request = new PortalRequest(bus, std::move(done));
    request->listen(requestPath(bus, token));
    request->bound_ = clock.singleShot(bound, [request, bound] {
        request->finish(2, {}, QStringLiteral("the desktop portal did not answer within %1 s")
                                   .arg(std::chrono::duration_cast<std::chrono::seconds>(bound).count()));
    });

    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interface, method);
    arguments.append(options);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, static_cast<int>(bound.count())), request);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isError()) {
            request->finish(2, {}, reply.error().message());
            return;
        }
        // Portals before version 0.9 chose the path themselves.
        if (reply.value().path() != request->path_)
            request->listen(reply.value().path());
    });
}

void PortalRequest::listen(const QString& path)
{
    if (!path_.isEmpty())
        bus_.disconnect(service, path_, requestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
    path_ = path;
    bus_.connect(service, path_, requestInterface, QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::onResponse(uint response, const QVariantMap& results) { finish(response, results, {}); }

void PortalRequest::finish(uint response, const QVariantMap& results, const QString& error)
{
    if (!done_)
        return;
    bound_.reset();
    bus_.disconnect(service, path_, requestInterface, QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    if (!error.isEmpty() && !path_.isEmpty()) {
        // Nobody waits for this request any more: the portal may drop its dialog.
        bus_.asyncCall(QDBusMessage::createMethodCall(service, path_, requestInterface, QStringLiteral("Close")));
    }
    const Done done = std::exchange(done_, nullptr);
    deleteLater();
    done(response, results, error);
}

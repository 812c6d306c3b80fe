#include "platform/linux/dbus/FreedesktopNotificationService.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

QString errorText(const QDBusError& error)
{
    return error.message().isEmpty() ? error.name() : error.message();
}

// Servers with "body-markup" read the body as XML; quotes may stay as they are.
QString escapeMarkup(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

FreedesktopNotificationService::FreedesktopNotificationService(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
    // Qt matches the signals' sender against the owner of the server's name,
    // so another client on the bus cannot invoke our actions.
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

void FreedesktopNotificationService::requestPermission(std::function<void(bool, const QString&)> done)
{
    const auto call = QDBusMessage::createMethodCall(service, path, interface, "GetServerInformation");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            done(false, errorText(w->error()));
        else
            done(true, {});
    });
}

void FreedesktopNotificationService::post(const NotificationRequest& request, std::function<void(const QString&)> done)
{
    // The capabilities are asked for each time: the server may have been
    // replaced since the last notification.
    const auto call = QDBusMessage::createMethodCall(service, path, interface, "GetCapabilities");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request, done = std::move(done)](QDBusPendingCallWatcher* w) mutable {
                w->deleteLater();
                const QDBusPendingReply<QStringList> reply = *w;
                const QStringList offered = reply.isError() ? QStringList() : reply.value();
                notify(request,
                       {offered.contains(QStringLiteral("body-markup")), offered.contains(QStringLiteral("actions"))},
                       std::move(done));
            });
}

void FreedesktopNotificationService::notify(const NotificationRequest& request, Capabilities capabilities,
                                            std::function<void(const QString&)> done)
{
    QString body = request.subtitle.isEmpty() ? request.body : request.subtitle + "\n" + request.body;
    if (capabilities.markup)
        body = escapeMarkup(body);
    QStringList actions;
    if (capabilities.actions && request.onAction) {
        for (const NotificationAction& action : request.actions)
            actions << action.key << action.label;
    }
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    auto call = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    call << QStringLiteral("Parlovox") << 0u << QString() << request.title << body << actions << hints
         << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    auto onAction = actions.isEmpty() ? std::function<void(const QString&)>() : request.onAction;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, onAction = std::move(onAction), done = std::move(done)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (!reply.isError() && onAction) {
                    actionHandlers_.emplace_back(reply.value(), onAction);
                    if (actionHandlers_.size() > maxPendingActions)
                        actionHandlers_.erase(actionHandlers_.begin());
                }
                done(reply.isError() ? errorText(reply.error()) : QString());
            });
}

void FreedesktopNotificationService::onActionInvoked(uint id, const QString& key)
{
    for (const auto& [handlerId, handler] : actionHandlers_) {
        if (handlerId == id) {
            // The handler may post again and so change the list: call a copy.
            const auto call = handler;
            call(key);
            return;
        }
    }
}

void FreedesktopNotificationService::onNotificationClosed(uint id, uint)
{
    std::erase_if(actionHandlers_, [id](const auto& entry) { return entry.first == id; });
}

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
                const bool markup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
                notify(request, markup, std::move(done));
            });
}

void FreedesktopNotificationService::notify(const NotificationRequest& request, bool markup,
                                            std::function<void(const QString&)> done)
{
    QString body = request.subtitle.isEmpty() ? request.body : request.subtitle + "\n" + request.body;
    if (markup)
        body = escapeMarkup(body);
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    auto call = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    call << QStringLiteral("Parlovox") << 0u << QString() << request.title << body << QStringList() << hints
         << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        done(w->isError() ? errorText(w->error()) : QString());
    });
}

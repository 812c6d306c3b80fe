#pragma once

#include "platform/Clock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>


// One call of a desktop portal method that answers through a Request object's
// Response signal. The answer is listened for before the call goes out (it can
// come before the call's own reply), and the wait has a bound.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");

    // response: 0 done, 1 cancelled by the user, 2 ended otherwise; error is set
    // (and response 2) when the call failed or no answer came within the bound.
    using Done = std::function<void(uint response, const QVariantMap& results, const QString& error)>;

    // Sends the method call (to the portal, on objectPath) with options as its last
    // argument; a "handle_token" is added to them. done runs once, on this thread.
    static void send(QDBusConnection bus, Clock& clock, std::chrono::milliseconds bound, const QString& interface,
                     const QString& method, QVariantList arguments, QVariantMap options, Done done);

    // The portal's "Request" path for a token: the caller's unique name without
    // ':' and with '.' as '_'.
    static QString requestPath(const QDBusConnection& bus, const QString& token);
    // A fresh token that is a valid object path element.
    static QString newToken();

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    PortalRequest(QDBusConnection bus, Done done);
    void listen(const QString& path);
    void finish(uint response, const QVariantMap& results, const QString& error);

    QDBusConnection bus_;
    Done done_;
    QString path_;
    std::unique_ptr<Timer> bound_;
};

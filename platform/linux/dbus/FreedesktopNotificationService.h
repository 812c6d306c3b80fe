#pragma once

#include "platform/NotificationService.h"

#include <QDBusConnection>
#include <QObject>

// Desktop notifications through org.freedesktop.Notifications on the session
// bus. Calls are asynchronous; completions run on the main thread and are
// dropped when the service is destroyed first.
class FreedesktopNotificationService final : public QObject, public NotificationService {
    Q_OBJECT
public:
    explicit FreedesktopNotificationService(QDBusConnection bus = QDBusConnection::sessionBus(),
                                            QObject* parent = nullptr);

    // Permission means a notification server answers GetServerInformation.
    void requestPermission(std::function<void(bool granted, const QString& error)> done) override;
    // Always a new notification (replaces_id 0); the subtitle, when there is
    // one, is the first line of the body. The body is escaped for servers that
    // render markup in it, so a transcript's "<", ">" and "&" arrive as typed.
    void post(const NotificationRequest& request, std::function<void(const QString& error)> done) override;

private:
    void notify(const NotificationRequest& request, bool markup, std::function<void(const QString&)> done);

    QDBusConnection bus_;
};

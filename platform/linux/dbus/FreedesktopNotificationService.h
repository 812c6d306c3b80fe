#pragma once

#include "platform/NotificationService.h"

#include <QDBusConnection>
#include <QObject>

#include <utility>
#include <vector>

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
    // Actions are offered only to servers with the "actions" capability.
    void post(const NotificationRequest& request, std::function<void(const QString& error)> done) override;

    // Notifications with actions remembered at most; the oldest is forgotten
    // first when a server never reports them closed.
    static constexpr std::size_t maxPendingActions = 32;

private slots:
    void onActionInvoked(uint id, const QString& key);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Capabilities {
        bool markup = false;
        bool actions = false;
    };
    void notify(const NotificationRequest& request, Capabilities capabilities, std::function<void(const QString&)> done);

    QDBusConnection bus_;
    // Notification id → its action handler, oldest first.
    std::vector<std::pair<uint, std::function<void(const QString&)>>> actionHandlers_;
};

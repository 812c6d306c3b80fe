#pragma once

#include <QList>
#include <QString>

#include <functional>

struct NotificationAction {
    QString key;
    QString label;
};

struct NotificationRequest {
    QString identifier;  // new for each notification
    QString title;
    QString subtitle;    // may be empty
    QString body;
    // Buttons, shown only where the notification server offers them.
    QList<NotificationAction> actions = {};
    // Called on the main thread with the key of the action the user chose.
    std::function<void(const QString& key)> onAction = {};
};

// Desktop notifications. Completions run on the main thread.
class NotificationService {
public:
    virtual ~NotificationService() = default;
    // granted true, or false with the error text (empty when refused without error).
    virtual void requestPermission(std::function<void(bool granted, const QString& error)> done) = 0;
    // error empty on success.
    virtual void post(const NotificationRequest& request, std::function<void(const QString& error)> done) = 0;
};

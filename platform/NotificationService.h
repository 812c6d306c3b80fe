#pragma once

#include <QString>

#include <functional>

struct NotificationRequest {
    QString identifier;  // new for each notification
    QString title;
    QString subtitle;    // may be empty
    QString body;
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

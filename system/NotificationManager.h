#pragma once

#include "platform/NotificationService.h"

// Desktop notifications of the dictation: the finished transcript and errors.
// Asks for permission as soon as it is created.
class NotificationManager {
public:
    explicit NotificationManager(NotificationService& service);

    void showNotification(const QString& body);
    void showError(const QString& message);
    // Word that something did not happen, without it being a failure.
    void showNotice(const QString& message);

private:
    NotificationService& service_;
};

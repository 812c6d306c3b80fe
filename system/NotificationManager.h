#pragma once

#include "platform/NotificationService.h"

// Desktop notifications of the dictation: the finished transcript and errors.
// Asks for permission as soon as it is created.
class NotificationManager {
public:
    explicit NotificationManager(NotificationService& service);

    void showNotification(const QString& body);
    // With a subtitle of its own saying where the text went; empty: the usual one.
    void showNotification(const QString& body, const QString& subtitle);
    void showError(const QString& message);

private:
    NotificationService& service_;
};

#pragma once

#include "platform/NotificationService.h"

#include <functional>

// Desktop notifications of the dictation: the finished transcript and errors.
// Asks for permission as soon as it is created.
class NotificationManager {
public:
    explicit NotificationManager(NotificationService& service);

    void showNotification(const QString& body);
    // With a subtitle of its own saying where the text went; empty: the usual one.
    void showNotification(const QString& body, const QString& subtitle);
    // With openSettings, the notification offers "Open Settings" where the
    // server shows actions.
    void showError(const QString& message, std::function<void()> openSettings = {});
    // Anything else the user must read: its own title, no transcript wording.
    void showMessage(const QString& title, const QString& body);
    // Word that something did not happen, without it being a failure.
    void showNotice(const QString& message);

private:
    NotificationService& service_;
};

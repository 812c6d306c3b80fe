#include "system/NotificationManager.h"

#include "platform/Log.h"

#include <QUuid>

namespace {

NotificationRequest makeRequest(const QString& title, const QString& subtitle, const QString& body)
{
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return {identifier, title, subtitle, body};
}

// The completions only print, so they hold nothing of the manager.
void post(NotificationService& service, const NotificationRequest& request, const QString& failure)
{
    service.post(request, [failure](const QString& error) {
        if (!error.isEmpty())
            qCWarning(lcSystem).noquote() << failure + error;
    });
}

} // namespace

NotificationManager::NotificationManager(NotificationService& service)
    : service_(service)
{
    service_.requestPermission([](bool granted, const QString& error) {
        if (granted)
            qCInfo(lcSystem).noquote() << "✅ Notification permission granted";
        else if (!error.isEmpty())
            qCWarning(lcSystem).noquote() << "❌ Notification permission error: " + error;
    });
}

void NotificationManager::showNotification(const QString& body)
{
    showNotification(body, QString());
}

void NotificationManager::showNotification(const QString& body, const QString& subtitle)
{
    // The paste key of Linux desktops.
    post(service_,
         makeRequest("Transcription Ready",
                     subtitle.isEmpty() ? QStringLiteral("Text copied to clipboard - Press Ctrl+V to paste") : subtitle, body),
         "❌ Failed to show notification: ");
}

void NotificationManager::showError(const QString& message, std::function<void()> openSettings)
{
    NotificationRequest request = makeRequest("Parlovox Error", {}, message);
    if (openSettings) {
        request.actions = {{QStringLiteral("open-settings"), QStringLiteral("Open Settings")}};
        request.onAction = [openSettings = std::move(openSettings)](const QString& key) {
            if (key == QLatin1String("open-settings"))
                openSettings();
        };
    }
    post(service_, request, "❌ Failed to show error notification: ");
}

void NotificationManager::showNotice(const QString& message)
{
    showMessage(QStringLiteral("Parlovox"), message);
}

void NotificationManager::showMessage(const QString& title, const QString& body)
{
    post(service_, makeRequest(title, {}, body), "❌ Failed to show notification: ");
}

#pragma once

#include "platform/NotificationService.h"

#include <QList>

#include <utility>

// Records permission requests and posted notifications. Completions run at
// once unless `deferred` is set, in which case complete*() runs them later.
class FakeNotificationService final : public NotificationService {
public:
    void requestPermission(std::function<void(bool granted, const QString& error)> done) override;
    void post(const NotificationRequest& request, std::function<void(const QString& error)> done) override;

    // What the next answers will be.
    bool grant = true;
    QString permissionError;  // with grant false
    QString postError;        // empty: posting succeeds
    bool deferred = false;

    int permissionRequests = 0;
    QList<NotificationRequest> posted;

    // Runs the completions held back while deferred, oldest first.
    void completeAll();

private:
    QList<std::function<void()>> pending_;
};

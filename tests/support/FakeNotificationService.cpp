#include "tests/support/FakeNotificationService.h"

void FakeNotificationService::requestPermission(std::function<void(bool, const QString&)> done)
{
    ++permissionRequests;
    auto answer = [done = std::move(done), granted = grant, error = permissionError] { done(granted, error); };
    if (deferred)
        pending_.append(std::move(answer));
    else
        answer();
}

void FakeNotificationService::post(const NotificationRequest& request, std::function<void(const QString&)> done)
{
    posted.append(request);
    auto answer = [done = std::move(done), error = postError] { done(error); };
    if (deferred)
        pending_.append(std::move(answer));
    else
        answer();
}

void FakeNotificationService::completeAll()
{
    const auto pending = std::exchange(pending_, {});
    for (const auto& answer : pending)
        answer();
}

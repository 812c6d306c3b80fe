#pragma once

#include "platform/DialogService.h"

#include <QList>

// Answers every alert with a scripted button and records alerts and opened links.
class FakeDialogService final : public DialogService {
public:
    int answer = -1;
    QList<AlertRequest> alerts;
    QStringList openedUrls;

    int runAlert(const AlertRequest& request) override
    {
        alerts.append(request);
        return answer;
    }
    void openUrl(const QString& url) override { openedUrls.append(url); }
};

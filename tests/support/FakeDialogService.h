#pragma once

#include "platform/DialogService.h"

#include <QList>

// Answers every alert with a scripted button and records alerts, prompts,
// pickers and opened links. Queued answers are used first, in order; then
// `answer` answers every alert.
class FakeDialogService final : public DialogService {
public:
    int answer = -1;
    QList<int> queuedAnswers;
    TextPromptAnswer promptAnswer;
    ListPickerAnswer pickerAnswer;

    QList<AlertRequest> alerts;
    QList<TextPromptRequest> prompts;
    QList<ListPickerRequest> pickers;
    QStringList openedUrls;

    int runAlert(const AlertRequest& request) override
    {
        alerts.append(request);
        return queuedAnswers.isEmpty() ? answer : queuedAnswers.takeFirst();
    }
    TextPromptAnswer runTextPrompt(const TextPromptRequest& request) override
    {
        prompts.append(request);
        return promptAnswer;
    }
    ListPickerAnswer runListPicker(const ListPickerRequest& request) override
    {
        pickers.append(request);
        return pickerAnswer;
    }
    void openUrl(const QString& url) override { openedUrls.append(url); }
};

#pragma once

#include "platform/DialogService.h"

// Alerts as modal QMessageBoxes, prompts and pickers as modal alert dialogs
// with a field or a list; links through the desktop's URL handler.
class MessageBoxDialogService final : public DialogService {
public:
    int runAlert(const AlertRequest& request) override;
    TextPromptAnswer runTextPrompt(const TextPromptRequest& request) override;
    ListPickerAnswer runListPicker(const ListPickerRequest& request) override;
    void openUrl(const QString& url) override;
};

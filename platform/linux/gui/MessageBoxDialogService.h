#pragma once

#include "platform/DialogService.h"

// Alerts as modal QMessageBoxes; links through the desktop's URL handler.
class MessageBoxDialogService final : public DialogService {
public:
    int runAlert(const AlertRequest& request) override;
    void openUrl(const QString& url) override;
};

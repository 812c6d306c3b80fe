#pragma once

#include "platform/ClipboardService.h"

// The desktop clipboard through QClipboard (CLIPBOARD selection, not PRIMARY).
// Needs a QGuiApplication; while its event loop runs, other programs can read
// the text this process set.
class QtClipboardService final : public ClipboardService {
public:
    void setText(const QString& text) override;
    QString text() const override;
};

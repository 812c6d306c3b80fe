#pragma once

#include "platform/ClipboardService.h"

// The desktop clipboard through QClipboard (CLIPBOARD selection, not PRIMARY).
// Needs a QGuiApplication; while its event loop runs, other programs can read
// the text this process set.
class QtClipboardService final : public ClipboardService {
public:
    void setText(const QString& text) override;
    QString text() const override;
    // This process owns the selection (on X11 Qt takes it before setText returns).
    bool offersText() const override;
    // Each format is read from the owner in turn, each read bounded by Qt.
    ClipboardContents contents() const override;
    // Empty contents leave the clipboard empty.
    void setContents(const ClipboardContents& contents) override;
};

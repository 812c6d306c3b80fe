#pragma once

#include "platform/ClipboardService.h"

// Puts finished text on the desktop clipboard.
class ClipboardManager {
public:
    explicit ClipboardManager(ClipboardService& clipboard);

    void copy(const QString& text);

    // The first count user-perceived characters (an emoji or an accented
    // letter counts once and is never cut in half).
    static QString prefix(const QString& text, int count);

private:
    ClipboardService& clipboard_;
};

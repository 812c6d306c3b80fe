#pragma once

#include "platform/ClipboardService.h"

// Puts finished text on the desktop clipboard.
class ClipboardManager {
public:
    explicit ClipboardManager(ClipboardService& clipboard);

    void copy(const QString& text);
    QString text() const { return clipboard_.text(); }
    // The text last copied has reached the other programs.
    bool offersText() const { return clipboard_.offersText(); }
    // What the clipboard holds now, in every format, and putting it back.
    ClipboardContents contents() const { return clipboard_.contents(); }
    void restore(const ClipboardContents& contents);

    // The first count user-perceived characters (an emoji or an accented
    // letter counts once and is never cut in half).
    static QString prefix(const QString& text, int count);

private:
    ClipboardService& clipboard_;
};

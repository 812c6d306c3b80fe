#pragma once

#include <QString>

// The desktop's general clipboard (not the X11 primary selection).
class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // Replaces the clipboard contents with plain text, kept available to other programs.
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

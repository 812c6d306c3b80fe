#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// Everything a clipboard held: each format (a MIME type) with its bytes.
struct ClipboardContents {
    QList<std::pair<QString, QByteArray>> formats;
};

// The desktop's general clipboard (not the X11 primary selection).
class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // Replaces the clipboard contents with plain text, kept available to other programs.
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;

    // The text last set is on offer to other programs now (the copy may finish a
    // moment after setText). A clipboard that takes text at once always offers it.
    virtual bool offersText() const { return true; }
    // Every format of what the clipboard holds now, and putting such contents back.
    virtual ClipboardContents contents() const = 0;
    virtual void setContents(const ClipboardContents& contents) = 0;
};

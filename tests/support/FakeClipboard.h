#pragma once

#include "platform/ClipboardService.h"

#include <QStringList>

// An in-memory clipboard that remembers every text it was given.
class FakeClipboard final : public ClipboardService {
public:
    void setText(const QString& text) override;
    QString text() const override;
    bool offersText() const override { return offering; }
    ClipboardContents contents() const override { return current; }
    void setContents(const ClipboardContents& contents) override;

    QStringList history;         // every setText, oldest first
    ClipboardContents current;   // what a paste would get now
    bool offering = true;        // a copy has reached the other programs
    int contentsSet = 0;         // setContents calls
};

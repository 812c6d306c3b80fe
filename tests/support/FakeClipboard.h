#pragma once

#include "platform/ClipboardService.h"

#include <QStringList>

// An in-memory clipboard that remembers every text it was given.
class FakeClipboard final : public ClipboardService {
public:
    void setText(const QString& text) override;
    QString text() const override;

    QStringList history;  // every setText, oldest first
};

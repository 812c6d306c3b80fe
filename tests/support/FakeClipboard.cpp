#include "tests/support/FakeClipboard.h"

void FakeClipboard::setText(const QString& text)
{
    history.append(text);
}

QString FakeClipboard::text() const
{
    return history.isEmpty() ? QString() : history.last();
}

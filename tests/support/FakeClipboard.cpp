#include "tests/support/FakeClipboard.h"

void FakeClipboard::setText(const QString& text)
{
    history.append(text);
    current.formats = {{QStringLiteral("text/plain"), text.toUtf8()}};
}

QString FakeClipboard::text() const
{
    for (const auto& [format, bytes] : current.formats) {
        if (format == QLatin1String("text/plain"))
            return QString::fromUtf8(bytes);
    }
    return {};
}

void FakeClipboard::setContents(const ClipboardContents& contents)
{
    ++contentsSet;
    current = contents;
}

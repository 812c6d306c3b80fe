#include "system/ClipboardManager.h"

#include "platform/Log.h"

#include <QTextBoundaryFinder>

ClipboardManager::ClipboardManager(ClipboardService& clipboard)
    : clipboard_(clipboard)
{
}

void ClipboardManager::copy(const QString& text)
{
    clipboard_.setText(text);
    qCInfo(lcSystem).noquote() << "📋 Copied to clipboard: " + prefix(text, 50) + "...";
}

void ClipboardManager::restore(const ClipboardContents& contents)
{
    clipboard_.setContents(contents);
    qCInfo(lcSystem).noquote() << QStringLiteral("📋 Clipboard put back as it was (%1 formats)").arg(contents.formats.size());
}

QString ClipboardManager::prefix(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int i = 0; i < count; ++i) {
        if (finder.toNextBoundary() < 0)
            return text;
    }
    return text.left(finder.position());
}

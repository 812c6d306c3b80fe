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

QString ClipboardManager::prefix(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int i = 0; i < count; ++i) {
        if (finder.toNextBoundary() < 0)
            return text;
    }
    return text.left(finder.position());
}

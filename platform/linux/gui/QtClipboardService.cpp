#include "platform/linux/gui/QtClipboardService.h"

#include <QClipboard>
#include <QGuiApplication>

void QtClipboardService::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString QtClipboardService::text() const
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

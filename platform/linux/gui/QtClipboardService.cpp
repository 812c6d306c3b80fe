#include "platform/linux/gui/QtClipboardService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {
// Qt's own stand-in for an image; the image's real formats are read beside it.
const QString qtImageFormat = QStringLiteral("application/x-qt-image");
}

void QtClipboardService::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString QtClipboardService::text() const
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

bool QtClipboardService::offersText() const
{
    return QGuiApplication::clipboard()->ownsClipboard();
}

ClipboardContents QtClipboardService::contents() const
{
    ClipboardContents contents;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return contents;
    for (const QString& format : data->formats()) {
        if (format != qtImageFormat)
            contents.formats.append({format, data->data(format)});
    }
    return contents;
}

void QtClipboardService::setContents(const ClipboardContents& contents)
{
    if (contents.formats.isEmpty()) {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        return;
    }
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : contents.formats)
        data->setData(format, bytes);
    // The clipboard takes ownership of data.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

#include "ui/SymbolIcons.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>

namespace {

// 16 × 16 drawings; "C" is the colour. Strokes unless a path fills itself.
const QHash<QString, const char*>& drawings()
{
    static const QHash<QString, const char*> table{
        {"terminal", R"(<rect x="1.5" y="2.5" width="13" height="11" rx="2"/><path d="M4.5 6l2.5 2-2.5 2M8.5 10.5h3"/>)"},
        {"text.bubble.fill", R"(<path fill="C" stroke="none" d="M3.2 2h9.6A2.2 2.2 0 0 1 15 4.2v5.1a2.2 2.2 0 0 1-2.2 2.2H7.3L4 14.2v-2.7h-.8A2.2 2.2 0 0 1 1 9.3V4.2A2.2 2.2 0 0 1 3.2 2z"/><path stroke="#26262e" stroke-width="1.2" d="M4.5 5.3h7M4.5 8.2h4.5"/>)"},
        {"globe", R"(<circle cx="8" cy="8" r="6.5"/><ellipse cx="8" cy="8" rx="2.8" ry="6.5"/><path d="M1.5 8h13"/>)"},
        {"mic.fill", R"(<rect x="5.5" y="1.2" width="5" height="8.3" rx="2.5" fill="C"/><path d="M3.2 7.5a4.8 4.8 0 0 0 9.6 0M8 12.3v2.4"/>)"},
        {"mic.slash.fill", R"(<rect x="5.5" y="1.2" width="5" height="8.3" rx="2.5" fill="C"/><path d="M3.2 7.5a4.8 4.8 0 0 0 9.6 0M8 12.3v2.4"/><path stroke="#26262e" stroke-width="3" d="M2.5 2.5l11 11"/><path d="M2.5 2.5l11 11"/>)"},
        {"chevron.up.chevron.down", R"(<path d="M5 6l3-3 3 3M5 10l3 3 3-3"/>)"},
        {"eye", R"(<path d="M1 8s2.6-4.5 7-4.5S15 8 15 8s-2.6 4.5-7 4.5S1 8 1 8z"/><circle cx="8" cy="8" r="2" fill="C"/>)"},
        {"xmark", R"(<path d="M4 4l8 8M12 4l-8 8"/>)"},
        {"pencil", R"(<path d="M3 13l.7-3 7-7 2.3 2.3-7 7zM9.3 4.4l2.3 2.3"/>)"},
        {"pencil.circle", R"(<circle cx="8" cy="8" r="6.7"/><path d="M5.3 10.7l.4-1.8 3.9-3.9 1.4 1.4-3.9 3.9z"/>)"},
        {"checkmark.circle.fill", R"(<circle cx="8" cy="8" r="7" fill="C" stroke="none"/><path stroke="#1c1c22" stroke-width="1.8" d="M4.8 8.2l2.2 2.2 4.2-4.5"/>)"},
        {"xmark.circle.fill", R"(<circle cx="8" cy="8" r="7" fill="C" stroke="none"/><path stroke="#ffffff" stroke-width="1.7" d="M5.5 5.5l5 5M10.5 5.5l-5 5"/>)"},
        {"plus.circle.fill", R"(<circle cx="8" cy="8" r="7" fill="C" stroke="none"/><path stroke="#ffffff" stroke-width="1.8" d="M8 4.5v7M4.5 8h7"/>)"},
        {"doc.on.doc", R"(<rect x="5" y="5" width="8.5" height="9.5" rx="1.5"/><path d="M2.5 11V3a1.5 1.5 0 0 1 1.5-1.5h6"/>)"},
        {"sparkles", R"(<path fill="C" stroke="none" d="M6.5 1.5l1.4 3.9 3.9 1.4-3.9 1.4-1.4 3.9-1.4-3.9-3.9-1.4 3.9-1.4zM12.5 9l.7 1.8 1.8.7-1.8.7-.7 1.8-.7-1.8-1.8-.7 1.8-.7z"/>)"},
        {"cpu.fill", R"(<rect x="3.5" y="3.5" width="9" height="9" rx="1.5" fill="C"/><rect x="6" y="6" width="4" height="4" rx=".6" fill="#26262e" stroke="none"/><path d="M6 1v2.5M10 1v2.5M6 12.5V15M10 12.5V15M1 6h2.5M1 10h2.5M12.5 6H15M12.5 10H15"/>)"},
        {"play.fill", R"(<path fill="C" d="M4.5 2.5v11l9-5.5z"/>)"},
        {"stop.fill", R"(<rect x="3" y="3" width="10" height="10" rx="1.5" fill="C"/>)"},
        {"arrow.clockwise", R"(<path d="M13.2 8.5A5.3 5.3 0 1 1 11.5 4"/><path fill="C" stroke="none" d="M14 1.8v4.7H9.3z"/>)"},
        {"speaker.wave.2.fill", R"(<path fill="C" d="M1.8 6h2.6L8 3v10L4.4 10H1.8z"/><path d="M10.3 5.8a3 3 0 0 1 0 4.4M12.3 3.8a5.8 5.8 0 0 1 0 8.4"/>)"},
        {"speaker.slash.fill", R"(<path fill="C" d="M1.8 6h2.6L8 3v10L4.4 10H1.8z"/><path d="M10.5 6l4 4M14.5 6l-4 4"/>)"},
        {"terminal.fill", R"(<rect x="1" y="2" width="14" height="12" rx="2" fill="C"/><path stroke="#26262e" stroke-width="1.6" d="M4 6l2.5 2L4 10M8.5 10.5h3.5"/>)"},
        {"questionmark.circle.fill", R"(<circle cx="8" cy="8" r="7" fill="C" stroke="none"/><path stroke="#1c1c22" stroke-width="1.7" d="M5.9 6.2a2.1 2.1 0 1 1 2.9 1.9c-.6.3-.8.7-.8 1.3v.3"/><circle cx="8" cy="11.9" r=".9" fill="#1c1c22" stroke="none"/>)"},
        {"exclamationmark.triangle.fill", R"(<path fill="C" stroke-linejoin="round" d="M8 1.8l6.6 11.7H1.4z"/><path stroke="#1c1c22" stroke-width="1.7" d="M8 6v3.6"/><circle cx="8" cy="11.6" r=".9" fill="#1c1c22" stroke="none"/>)"},
        {"plus", R"(<path d="M8 3v10M3 8h10"/>)"},
        {"folder", R"(<path d="M1.5 4V12.5a1 1 0 0 0 1 1h11a1 1 0 0 0 1-1V5.5a1 1 0 0 0-1-1H7.5L6 3H2.5a1 1 0 0 0-1 1z"/>)"},
        {"trash", R"(<path d="M2.5 4h11M6 4V2.5h4V4M4 4l.7 9.5h6.6L12 4M6.6 6.5v4.8M9.4 6.5v4.8"/>)"},
        {"waveform", R"(<path d="M2 6.8v2.4M4.5 4.8v6.4M7 2.2v11.6M9.5 4.2v7.6M12 5.8v4.4M14.5 7v2"/>)"},
        {"arrow.right", R"(<path d="M2.5 8h11M9.5 4l4 4-4 4"/>)"},
        {"abc", R"(<text x="8" y="11.3" font-size="8.5" font-family="DejaVu Sans" font-weight="bold" text-anchor="middle" fill="C" stroke="none">abc</text>)"},
        {"text.quote", R"(<path d="M5.5 3.5h8.5M5.5 6.5h8.5M5.5 9.5h8.5M5.5 12.5h5.5"/><path stroke-width="2.2" d="M2.3 3.5v9"/>)"},
        {"lightbulb", R"(<path d="M6 12h4M6.5 14.3h3M8 1.5a4.4 4.4 0 0 0-2.6 7.9V12h5.2V9.4A4.4 4.4 0 0 0 8 1.5z"/>)"},
        {"briefcase", R"(<rect x="1.5" y="4.5" width="13" height="9" rx="1.5"/><path d="M5.5 4.5V3a1 1 0 0 1 1-1h3a1 1 0 0 1 1 1v1.5M1.5 8.5h13"/>)"},
        {"slider.horizontal.3", R"(<path d="M1.5 4h13M1.5 8h13M1.5 12h13"/><circle cx="5" cy="4" r="1.8" fill="#26262e"/><circle cx="10.5" cy="8" r="1.8" fill="#26262e"/><circle cx="6.5" cy="12" r="1.8" fill="#26262e"/>)"},
    };
    return table;
}

QByteArray svgFor(const QString& name, const QColor& color)
{
    QString body = QString::fromUtf8(drawings().value(name, ""));
    const QString rgb = color.name(QColor::HexRgb);
    body.replace(QStringLiteral("\"C\""), QLatin1Char('"') + rgb + QLatin1Char('"'));
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\">"
                          "<g fill=\"none\" stroke=\"%1\" stroke-width=\"1.4\" stroke-linecap=\"round\""
                          " stroke-linejoin=\"round\" opacity=\"%2\">%3</g></svg>")
        .arg(rgb)
        .arg(color.alphaF())
        .arg(body)
        .toUtf8();
}

// Renders the drawing afresh for every size asked, so nothing is scaled up.
class SymbolEngine final : public QIconEngine {
public:
    SymbolEngine(QString name, QColor color)
        : name_(std::move(name))
        , color_(color)
    {
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const QString key = QStringLiteral("symbol:%1:%2:%3x%4:%5")
                                .arg(name_, color_.name(QColor::HexArgb))
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode));
        QPixmap cached;
        if (QPixmapCache::find(key, &cached))
            return cached;
        QByteArray svg = svgFor(name_, color_);
        QBuffer buffer(&svg);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "svg");
        const int side = std::min(size.width(), size.height());
        reader.setScaledSize(QSize(side, side));
        QImage drawn = reader.read();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        if (mode == QIcon::Disabled)
            painter.setOpacity(0.35);
        painter.drawImage((size.width() - side) / 2, (size.height() - side) / 2, drawn);
        painter.end();
        QPixmap result = QPixmap::fromImage(image);
        QPixmapCache::insert(key, result);
        return result;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * scale, mode, state);
        pm.setDevicePixelRatio(scale);
        painter->drawPixmap(rect.topLeft(), pm);
    }

    QIconEngine* clone() const override { return new SymbolEngine(name_, color_); }
    QString key() const override { return QStringLiteral("ParlovoxSymbol"); }

private:
    QString name_;
    QColor color_;
};

} // namespace

namespace SymbolIcons {

QIcon icon(const QString& name, const QColor& color) { return QIcon(new SymbolEngine(name, color)); }

QPixmap pixmap(const QString& name, int size, const QColor& color)
{
    return icon(name, color).pixmap(QSize(size, size), qApp ? qApp->devicePixelRatio() : 1.0);
}

bool has(const QString& name) { return drawings().contains(name); }

} // namespace SymbolIcons

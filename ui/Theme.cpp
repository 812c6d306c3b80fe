#include "ui/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyleFactory>

namespace Theme {

QString windowStyleSheet()
{
    return QStringLiteral(
               "QWidget { color: white; }"
               "QLabel[role=\"caption\"] { color: %2; font-size: 9pt; }"
               "QLabel[role=\"section\"] { font-weight: bold; font-size: 12pt; }"
               "QPushButton { background: %3; border: 1px solid rgba(255,255,255,40); border-radius: 6px;"
               " padding: 4px 10px; }"
               "QPushButton:checked { background: %1; border-color: %1; }"
               "QPushButton:disabled { color: rgba(255,255,255,90); }"
               "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox { background: rgba(0,0,0,90);"
               " border: 1px solid rgba(255,255,255,40); border-radius: 6px; padding: 3px; }")
        .arg(accent, secondaryText, cardBackground);
}

void applyToApplication()
{
    // Fusion draws every control from the palette, so check marks, radio dots
    // and scroll bars follow the dark colours whatever the desktop's style is.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QPalette palette;
    const QColor background(windowBackground);
    const QColor base(58, 58, 70);  // indicator and list fill: visible on the window colour
    const QColor button(52, 52, 62);
    const QColor text(Qt::white);
    const QColor disabledText(255, 255, 255, 90);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, background);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 80, 80));
    palette.setColor(QPalette::Highlight, QColor(accent));
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(secondaryText));
    palette.setColor(QPalette::Light, QColor(80, 80, 92));
    palette.setColor(QPalette::Midlight, QColor(66, 66, 78));
    palette.setColor(QPalette::Mid, QColor(36, 36, 44));
    palette.setColor(QPalette::Dark, QColor(20, 20, 26));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    QApplication::setPalette(palette);
}

void paintWindowBackground(QPainter& painter, const QRect& rect, double opacity)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor background(24, 24, 30);
    background.setAlphaF(opacity);
    painter.fillPath(path, background);
    painter.setPen(QColor(255, 255, 255, 40));
    painter.drawPath(path);
}

} // namespace Theme

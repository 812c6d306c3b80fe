#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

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
               " border: 1px solid rgba(255,255,255,40); border-radius: 6px; padding: 3px; }"
               "QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %1; }")
        .arg(accent, secondaryText, cardBackground);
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

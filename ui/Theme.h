#pragma once

#include <QString>

class QPainter;
class QRect;

// The shared colours of the dark windows.
namespace Theme {
inline const QString windowBackground = QStringLiteral("#1c1c22");
inline const QString accent = QStringLiteral("#5645ce");
inline const QString cyan = QStringLiteral("#00F0FF");
inline const QString orange = QStringLiteral("rgb(255,122,0)");
inline const QString cardBackground = QStringLiteral("rgba(255,255,255,18)");
inline const QString secondaryText = QStringLiteral("rgba(255,255,255,140)");

// The dark look of every Parlovox window.
QString windowStyleSheet();

// One dark style and palette for every control of the application's windows.
void applyToApplication();

// The rounded dark background of the floating windows at the given opacity.
void paintWindowBackground(QPainter& painter, const QRect& rect, double opacity);
} // namespace Theme

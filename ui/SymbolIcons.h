#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Line-drawn symbols for the windows, by the symbol names the design uses
// ("mic.fill", "globe", ...). Drawn as vectors at whatever size and scale they
// are shown, so they stay sharp at 200 %, and independent of the fonts present.
namespace SymbolIcons {

QIcon icon(const QString& name, const QColor& color = QColor(255, 255, 255, 230));
// For labels: a pixmap at the screen's scale.
QPixmap pixmap(const QString& name, int size, const QColor& color = QColor(255, 255, 255, 230));
bool has(const QString& name);

} // namespace SymbolIcons

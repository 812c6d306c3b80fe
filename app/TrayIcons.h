#pragma once

#include <QIcon>
#include <QString>

// Tray icons by the symbol names the logic uses: the desktop theme's icon when
// it has one, else the bundled picture.
namespace TrayIcons {
QIcon forSymbol(const QString& symbolName);
}

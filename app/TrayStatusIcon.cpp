#include "app/TrayStatusIcon.h"

#include "app/TrayIcons.h"

#include <QSystemTrayIcon>

TrayStatusIcon::TrayStatusIcon(QSystemTrayIcon& item)
    : item_(item)
{
}

void TrayStatusIcon::setSymbol(const QString& symbolName, const QString& accessibilityDescription)
{
    symbol_ = symbolName;
    item_.setIcon(TrayIcons::forSymbol(symbolName));
    item_.setToolTip(accessibilityDescription);
}

#pragma once

#include <QString>

// The icon of a tray item, named by the symbols the logic uses ("mic.fill", "mic.circle.fill").
class StatusIcon {
public:
    virtual ~StatusIcon() = default;
    virtual void setSymbol(const QString& symbolName, const QString& accessibilityDescription) = 0;
};

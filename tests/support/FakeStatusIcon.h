#pragma once

#include "platform/StatusIcon.h"

#include <QStringList>

// Records every symbol set on the icon.
class FakeStatusIcon final : public StatusIcon {
public:
    QStringList symbols;
    QString accessibilityDescription;

    void setSymbol(const QString& symbolName, const QString& description) override
    {
        symbols.append(symbolName);
        accessibilityDescription = description;
    }
};

#pragma once

#include "platform/StatusIcon.h"

class QSystemTrayIcon;

// The transcription tray item's icon, switched by the recording controller.
class TrayStatusIcon final : public StatusIcon {
public:
    explicit TrayStatusIcon(QSystemTrayIcon& item);
    void setSymbol(const QString& symbolName, const QString& accessibilityDescription) override;

    QString symbol() const { return symbol_; }

private:
    QSystemTrayIcon& item_;
    QString symbol_;
};

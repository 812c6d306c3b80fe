#pragma once

#include <QString>
#include <QStringList>

struct AlertRequest {
    enum class Style { informational, warning, critical };

    QString message;
    QString informativeText;
    Style style = Style::informational;
    QStringList buttons;  // first = default
};

// Modal alerts and opening links, so logic can ask the user without a widget.
class DialogService {
public:
    virtual ~DialogService() = default;
    // Runs the alert modally; the index of the button pressed, -1 when dismissed.
    virtual int runAlert(const AlertRequest& request) = 0;
    // Opens a link or settings page in the desktop's handler.
    virtual void openUrl(const QString& url) = 0;
};

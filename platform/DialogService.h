#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

struct AlertRequest {
    enum class Style { informational, warning, critical };

    QString message;
    QString informativeText;
    Style style = Style::informational;
    QStringList buttons;  // first = default
};

// An alert with a one-line text field under its text.
struct TextPromptRequest {
    AlertRequest alert;
    QString placeholder;
    QSize fieldSize{300, 24};
};

struct TextPromptAnswer {
    int button = -1;  // as runAlert
    QString text;     // as typed, untrimmed
};

// An alert with a list of two-line rows to pick one from.
struct ListPickerRequest {
    struct Row {
        QString title;
        QString detail;
    };
    AlertRequest alert;
    QList<Row> rows;  // shown in this order
    QSize listSize{400, 200};
};

struct ListPickerAnswer {
    int button = -1;        // as runAlert
    int selectedRow = -1;   // -1 when no row is selected
};

// Modal alerts and opening links, so logic can ask the user without a widget.
class DialogService {
public:
    virtual ~DialogService() = default;
    // Runs the alert modally; the index of the button pressed, -1 when dismissed.
    virtual int runAlert(const AlertRequest& request) = 0;
    // A service without a screen (the command-line modes) answers these as dismissed.
    virtual TextPromptAnswer runTextPrompt(const TextPromptRequest&) { return {}; }
    virtual ListPickerAnswer runListPicker(const ListPickerRequest&) { return {}; }
    // Opens a link or settings page in the desktop's handler.
    virtual void openUrl(const QString& url) = 0;
};

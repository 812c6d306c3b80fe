#pragma once

#include "platform/DialogService.h"

#include <QDialog>

class QWidget;

// A modal alert with an extra widget (a text field, a list) between its text
// and its buttons, which QMessageBox has no place for. The first button is the
// default and sits rightmost.
class AccessoryAlertDialog : public QDialog {
    Q_OBJECT
public:
    AccessoryAlertDialog(const AlertRequest& request, QWidget* accessory, QWidget* parent = nullptr);

    // The index of the button pressed, -1 when the dialog was closed otherwise.
    int run();

private:
    int pressed_ = -1;
};

#pragma once

#include <QWidget>

class AppSettings;
class QPushButton;

// The two transcription modes as exclusive chips; a click stores the mode.
class ModeChips : public QWidget {
    Q_OBJECT
public:
    ModeChips(AppSettings& settings, QWidget* parent);

    void refresh();

private:
    AppSettings& settings_;
    QPushButton* codeChip_;
    QPushButton* commChip_;
};

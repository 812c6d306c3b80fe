#pragma once

#include <QWidget>

class AppSettings;
class MicrophoneChoice;
class QLabel;
class QPushButton;
class QToolButton;

// The menus under the quick actions: language, microphone, options and the
// translation switch with its source and target. They wrap onto a second row
// when the window is narrow. Menus are filled as they open, so they show the
// current state and no item is deleted while it is being triggered.
class RecordingOptionsRow : public QWidget {
    Q_OBJECT
public:
    RecordingOptionsRow(AppSettings& settings, MicrophoneChoice& microphones, QWidget* parent);

    void refresh();
    // No other microphone can be chosen while recording, also in an open menu.
    void showRecording(bool recording);

private:
    void fillLanguageMenu();
    void fillMicrophoneMenu();
    void fillOptionsMenu();
    void fillTranslateMenus();

    AppSettings& settings_;
    MicrophoneChoice& microphones_;
    bool recording_ = false;
    QToolButton* languageMenu_;
    QToolButton* microphoneMenu_;
    QToolButton* optionsMenu_;
    QPushButton* translateButton_;
    QToolButton* sourceMenu_;
    QLabel* translateArrow_;
    QToolButton* targetMenu_;
};

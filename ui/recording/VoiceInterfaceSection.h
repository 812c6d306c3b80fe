#pragma once

#include <QWidget>

class AppSettings;
class InProcessNotificationCenter;
class QLabel;
class ToggleSwitch;

// The wake-word section: its switch asks the shell to toggle listening and
// then shows whatever the setting says; the card tells the wake phrase.
class VoiceInterfaceSection : public QWidget {
    Q_OBJECT
public:
    VoiceInterfaceSection(AppSettings& settings, InProcessNotificationCenter& notifications, QWidget* parent);

    void refresh();

private:
    AppSettings& settings_;
    InProcessNotificationCenter& notifications_;
    ToggleSwitch* voiceSwitch_;
    QLabel* voiceIcon_;
    QLabel* voiceTitle_;
    QLabel* voiceSubtitle_;
};

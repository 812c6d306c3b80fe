#pragma once

#include "settings/QuickAction.h"

#include <QWidget>

class AppSettings;
class ClipboardManager;
class InProcessNotificationCenter;
class LevelMeter;
class MenuBarController;
class NotificationManager;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSlider;
class QStackedWidget;
class QToolButton;
class QuickActionsPanel;
class StatusDot;
class ToggleSwitch;

// The recording window's content: status, mode, quick actions, language,
// microphone, options and translation menus, the transcript with its level
// meter, the record/copy/improve/clear row and the voice-interface switch.
// It shows the recording controller's and the settings' state and calls them.
class RecordingWindowView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        MenuBarController& controller;
        AppSettings& settings;
        InProcessNotificationCenter& notifications;
        ClipboardManager& clipboard;
        NotificationManager& notifier;
    };

    explicit RecordingWindowView(const Services& services, QWidget* parent = nullptr);

    QuickActionsPanel* quickActionsPanel() const { return quickActions_; }

signals:
    // The close button: hide every window of the application.
    void hideApplicationRequested();
    // The background opacity changed (the hosting window paints the background).
    void backgroundOpacityChanged(double opacity);

protected:
    bool event(QEvent* event) override;

private:
    void fitHeightToWidth();
    QWidget* buildHeader();
    QWidget* buildModeChips();
    QWidget* buildSettingsRow();
    QWidget* buildTranscriptArea();
    QWidget* buildActionRow();
    QWidget* buildVoiceInterface();
    // Menus are filled as they open, so they show the current state and no
    // item is deleted while it is being triggered.
    void fillLanguageMenu();
    void fillMicrophoneMenu();
    void fillOptionsMenu();
    void fillTranslateMenus();
    void refreshRecordingState();
    void refreshTranscript();
    void refreshSettings();
    void refreshVoiceInterface();
    void useQuickAction(const QuickAction& action);
    void toggleRecording();

    MenuBarController& controller_;
    AppSettings& settings_;
    InProcessNotificationCenter& notifications_;
    ClipboardManager& clipboard_;
    NotificationManager& notifier_;

    StatusDot* statusDot_ = nullptr;
    QLabel* statusWord_ = nullptr;
    QSlider* transparencySlider_ = nullptr;
    QPushButton* codeChip_ = nullptr;
    QPushButton* commChip_ = nullptr;
    QuickActionsPanel* quickActions_ = nullptr;
    QToolButton* languageMenu_ = nullptr;
    QToolButton* microphoneMenu_ = nullptr;
    QToolButton* optionsMenu_ = nullptr;
    QPushButton* translateButton_ = nullptr;
    QToolButton* sourceMenu_ = nullptr;
    QLabel* translateArrow_ = nullptr;
    QToolButton* targetMenu_ = nullptr;
    QStackedWidget* transcriptStack_ = nullptr;
    QPlainTextEdit* liveView_ = nullptr;
    QPlainTextEdit* transcriptEditor_ = nullptr;
    QWidget* hint_ = nullptr;
    LevelMeter* levelMeter_ = nullptr;
    QPushButton* recordButton_ = nullptr;
    QShortcut* startShortcut_ = nullptr;
    QShortcut* stopShortcut_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QToolButton* improveButton_ = nullptr;
    QProgressBar* improveProgress_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    ToggleSwitch* voiceSwitch_ = nullptr;
    QLabel* voiceIcon_ = nullptr;
    QLabel* voiceTitle_ = nullptr;
    QLabel* voiceSubtitle_ = nullptr;
};

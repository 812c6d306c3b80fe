#pragma once

#include "settings/QuickAction.h"

#include <QWidget>

class AppSettings;
class ClipboardManager;
class InProcessNotificationCenter;
class ModeChips;
class NotificationManager;
class QuickActionsPanel;
class RecordingActionRow;
class RecordingController;
class RecordingHeader;
class RecordingOptionsRow;
class TranscriptArea;
class VoiceInterfaceSection;

// The recording window's content: status, mode, quick actions, language,
// microphone, options and translation menus, the transcript with its level
// meter, the record/copy/improve/clear row and the voice-interface switch.
// It shows the recording controller's and the settings' state and calls them.
class RecordingWindowView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        RecordingController& controller;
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
    void refreshRecordingState();
    void refreshTranscript();
    void refreshSettings();
    void useQuickAction(const QuickAction& action);

    RecordingController& controller_;
    AppSettings& settings_;
    ClipboardManager& clipboard_;
    NotificationManager& notifier_;

    RecordingHeader* header_;
    ModeChips* modeChips_;
    QuickActionsPanel* quickActions_;
    RecordingOptionsRow* optionsRow_;
    TranscriptArea* transcriptArea_;
    RecordingActionRow* actionRow_;
    VoiceInterfaceSection* voiceInterface_;
};

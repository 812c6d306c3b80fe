#pragma once

#include "ui/claude/ClaudeMonitorCard.h"

class ClaudeMonitorMicrophoneArea;
class ClaudeSessionManager;
class ClaudeVoiceOperations;
class QComboBox;
class QLabel;
class QPushButton;
class SpeechRecognitionEngine;
class ToggleSwitch;

// Voice control: speech output and its device, the connected terminal with
// its back channel, and below them the microphone area.
class ClaudeMonitorVoicePanel : public ClaudeMonitorCard {
    Q_OBJECT
public:
    ClaudeMonitorVoicePanel(ClaudeSessionManager& manager, ClaudeVoiceOperations& voice, SpeechRecognitionEngine& speech,
                            QWidget* parent = nullptr);

    void refresh();

private:
    void refreshOutput();

    ClaudeSessionManager& manager_;
    ClaudeVoiceOperations& voice_;
    QPushButton* ttsButton_;
    QLabel* ttsIcon_;
    QLabel* ttsState_;
    QComboBox* devicePicker_;
    QWidget* terminalBox_;
    QLabel* terminalLabel_;
    ToggleSwitch* backChannelSwitch_;
    ClaudeMonitorMicrophoneArea* microphone_;
};

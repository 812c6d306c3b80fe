#pragma once

#include "ui/claude/ClaudeMonitorCard.h"

class ClaudeConversation;
class ClaudeMonitorMicrophoneArea;
class DaemonClient;
class QComboBox;
class QLabel;
class QPushButton;
class TerminalSessionController;
class ToggleSwitch;
class VoiceInputController;

// Voice control: speech output and its device, the connected terminal with
// its back channel, and below them the microphone area.
class ClaudeMonitorVoicePanel : public ClaudeMonitorCard {
    Q_OBJECT
public:
    ClaudeMonitorVoicePanel(DaemonClient& daemon, TerminalSessionController& terminal, ClaudeConversation& conversation,
                            VoiceInputController& voice, QWidget* parent = nullptr);

    void refresh();

private:
    void refreshOutput();

    DaemonClient& daemon_;
    TerminalSessionController& terminal_;
    QPushButton* ttsButton_;
    QLabel* ttsIcon_;
    QLabel* ttsState_;
    QComboBox* devicePicker_;
    QWidget* terminalBox_;
    QLabel* terminalLabel_;
    ToggleSwitch* backChannelSwitch_;
    ClaudeMonitorMicrophoneArea* microphone_;
};

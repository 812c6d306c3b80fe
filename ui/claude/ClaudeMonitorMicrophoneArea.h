#pragma once

#include <QWidget>

class ClaudeConversation;
class QLabel;
class QProgressBar;
class QPushButton;
class SpeechRecognitionEngine;
class TerminalSessionController;
class VoiceInputController;

// Spoken input and Claude's side of it: the microphone button with what it
// hears, then Claude's state (question, work, result or error) and the answer
// options of a question.
class ClaudeMonitorMicrophoneArea : public QWidget {
    Q_OBJECT
public:
    ClaudeMonitorMicrophoneArea(ClaudeConversation& conversation, TerminalSessionController& terminal,
                                VoiceInputController& voice, QWidget* parent = nullptr);

    void refresh();

private:
    void refreshMicrophone();
    void refreshStatusLine();
    void microphonePressed();

    ClaudeConversation& conversation_;
    TerminalSessionController& terminal_;
    VoiceInputController& voice_;
    SpeechRecognitionEngine& speech_;
    QLabel* recognizedText_;
    QPushButton* micButton_;
    QLabel* micHint_;
    QWidget* statusLine_;
    QLabel* statusIcon_;
    QProgressBar* statusProgress_;
    QLabel* statusText_;
    QWidget* optionButtons_;
};

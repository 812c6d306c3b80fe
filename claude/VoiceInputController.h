#pragma once

#include "claude/SpeechRecognitionEngine.h"

#include <QObject>
#include <QString>

#include <memory>

class ClaudeConversation;
class Clock;
class DaemonClient;
class SpeechRecognizerFactory;
class TerminalSessionController;

// Spoken input to Claude: owns the engine that turns speech into text and
// sends each text, spoken or given, to the terminal session while one is
// active, otherwise to the first running daemon session.
class VoiceInputController : public QObject {
    Q_OBJECT
public:
    struct Services {
        SpeechRecognizerFactory& recognizers;
        SpeechRecognitionEngine::AudioInputFactory createAudioInput;
        Clock& clock;
        TerminalSessionController& terminal;
        DaemonClient& daemon;
        ClaudeConversation& conversation;
    };

    explicit VoiceInputController(Services services, QObject* parent = nullptr);
    ~VoiceInputController() override;

    SpeechRecognitionEngine& speechEngine() { return *speechEngine_; }
    // False when the text went nowhere: no session, or the daemon could not be written to.
    bool sendVoiceInput(const QString& text);

private:
    Clock& clock_;
    TerminalSessionController& terminal_;
    DaemonClient& daemon_;
    ClaudeConversation& conversation_;
    std::unique_ptr<SpeechRecognitionEngine> speechEngine_;
};

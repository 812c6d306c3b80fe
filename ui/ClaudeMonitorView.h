#pragma once

#include "wakeword/SpeechRecognitionEngine.h"

#include <QWidget>

#include <functional>
#include <memory>

class ClaudeMonitorConversation;
class ClaudeMonitorDaemonPanel;
class ClaudeMonitorFooter;
class ClaudeMonitorHeader;
class ClaudeMonitorLogs;
class ClaudeMonitorSessions;
class ClaudeMonitorToolUsage;
class ClaudeMonitorVoicePanel;
class ClaudeSessionManager;
class ClaudeVoiceOperations;
class Clock;
class SpeechRecognizerFactory;
class Timer;

// The Claude window's content: header, daemon panel, voice control with the
// microphone and Claude's question, the conversation, the sessions with the
// new-session form, the daemon log, the tool usage of one session and the
// footer, one widget each. Everything shown lives in the manager; the
// sections follow it themselves. The view starts spoken input with a speech
// engine of its own and, while shown, moves the sessions' elapsed times on.
class ClaudeMonitorView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        ClaudeSessionManager& manager;
        ClaudeVoiceOperations& voice;
        SpeechRecognizerFactory& recognizers;
        SpeechRecognitionEngine::AudioInputFactory createAudioInput;
        Clock& clock;
        // The chosen folder, or empty when the user cancelled; unset: a folder dialog.
        std::function<QString(QWidget* parent)> chooseDirectory;
    };

    explicit ClaudeMonitorView(Services services, QWidget* parent = nullptr);
    ~ClaudeMonitorView() override;

    SpeechRecognitionEngine& speechEngine() { return *speechEngine_; }
    bool showStartSession() const;
    QString newSessionRepoPath() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    ClaudeSessionManager& manager_;
    ClaudeVoiceOperations& voice_;
    Clock& clock_;
    std::unique_ptr<SpeechRecognitionEngine> speechEngine_;
    std::unique_ptr<Timer> elapsedTimer_;

    ClaudeMonitorHeader* header_ = nullptr;
    ClaudeMonitorDaemonPanel* daemonPanel_ = nullptr;
    ClaudeMonitorVoicePanel* voicePanel_ = nullptr;
    ClaudeMonitorConversation* conversation_ = nullptr;
    ClaudeMonitorSessions* sessions_ = nullptr;
    ClaudeMonitorLogs* logs_ = nullptr;
    ClaudeMonitorToolUsage* toolUsage_ = nullptr;
    ClaudeMonitorFooter* footer_ = nullptr;
};

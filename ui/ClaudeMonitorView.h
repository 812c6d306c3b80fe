#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class ClaudeConversation;
class ClaudeLogFilter;
class ClaudeMonitorConversation;
class ClaudeMonitorDaemonPanel;
class ClaudeMonitorFooter;
class ClaudeMonitorHeader;
class ClaudeMonitorLogs;
class ClaudeMonitorSessions;
class ClaudeMonitorToolUsage;
class ClaudeMonitorVoicePanel;
class Clock;
class DaemonClient;
class TerminalSessionController;
class Timer;
class VoiceInputController;

// The Claude window's content: header, daemon panel, voice control with the
// microphone and Claude's question, the conversation, the sessions with the
// new-session form, the daemon log, the tool usage of one session and the
// footer, one widget each. Everything shown lives in the Claude objects (and
// the window's own log filter); the sections follow them themselves. While
// shown, the view moves the sessions' elapsed times on.
class ClaudeMonitorView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        DaemonClient& daemon;
        ClaudeConversation& conversation;
        TerminalSessionController& terminal;
        VoiceInputController& voice;
        Clock& clock;
        // The chosen folder, or empty when the user cancelled; unset: a folder dialog.
        std::function<QString(QWidget* parent)> chooseDirectory;
    };

    explicit ClaudeMonitorView(Services services, QWidget* parent = nullptr);
    ~ClaudeMonitorView() override;

    ClaudeLogFilter& logFilter() { return *logFilter_; }
    bool showStartSession() const;
    QString newSessionRepoPath() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    DaemonClient& daemon_;
    Clock& clock_;
    ClaudeLogFilter* logFilter_;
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

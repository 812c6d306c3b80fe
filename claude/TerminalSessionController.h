#pragma once

#include "claude/ClaudeExecutableLocator.h"
#include "claude/TerminalOutputEvent.h"
#include "common/ShellQuoter.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class ClaudeConversation;
class Clock;
class DaemonClient;
class TerminalAutomation;
class TerminalOutputMonitor;
class Timer;

// The interactive Claude Code session in a terminal: opens it with the
// voice-mode system prompt, types spoken input into it (cleaned of control and
// format characters, and only while Claude is the terminal's foreground
// program), switches spoken output (the daemon's
// speech) and the output monitor on and off, and turns the monitor's events
// into speech, state and transcript lines. Main thread only.
class TerminalSessionController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ttsEnabled READ ttsEnabled NOTIFY ttsEnabledChanged)
    Q_PROPERTY(bool terminalSessionActive READ terminalSessionActive NOTIFY terminalSessionActiveChanged)
    Q_PROPERTY(bool terminalMonitorEnabled READ terminalMonitorEnabled NOTIFY terminalMonitorEnabledChanged)

public:
    struct Services {
        TerminalAutomation& terminal;
        Clock& clock;
        AppSettings& settings;
        DaemonClient& daemon;  // speaks, and keeps the speech switch
        ClaudeConversation& conversation;
        // The absolute path of the `claude` to start; none when it is not installed.
        std::function<std::optional<QString>()> findClaude = [] {
            return ClaudeExecutableLocator::locate(ClaudeExecutableLocator::ofThisProcess());
        };
    };
    explicit TerminalSessionController(Services services, QObject* parent = nullptr);
    ~TerminalSessionController() override;

    // The same prompt the daemon gives its headless sessions.
    static QString voiceModeSystemPrompt();
    // cd '<path>' && '<claude>' --session-id <id> --append-system-prompt "<prompt>";
    // nothing when the path or the program cannot be typed safely.
    static std::optional<QString> shellCommand(const QString& repoPath, const QString& claudeProgram,
                                               const QString& sessionId, const QString& prompt,
                                               ShellQuoter::Dialect dialect);
    static QString sessionName(const QString& sessionId);  // parlovox-<first 8 of the id>
    // The name the native command shows ("claude").
    static bool isClaudeProgram(const QString& program);
    // The arguments of a node process that runs the Claude Code command line.
    static bool isClaudeCommandLine(const QStringList& arguments);
    // Variables set in the terminal session.
    static QStringList sessionEnvironment();
    static constexpr std::chrono::milliseconds monitorStartDelay{3000};
    // How long after Enter the prompt is read to see whether the input went.
    static constexpr std::chrono::milliseconds enterCheckDelay{1000};
    // Whether Claude Code's input box on screen (from the last line starting
    // with its prompt sign to the rule that closes the box) still ends with text.
    static bool inputStillOnPromptLine(const QString& screen, const QString& text);

    void startTerminalSession(const QString& repoPath);
    void stopTerminalSession();
    void sendVoiceInputToTerminal(const QString& text);
    void selectSpeechDevice(const QString& deviceName);
    void setTTS(std::optional<bool> value = std::nullopt);
    void startTerminalMonitor();
    void stopTerminalMonitor();
    void setTerminalMonitorEnabled(bool enabled);
    void handleMonitorEvent(const TerminalOutputEvent& event);

    const std::optional<QString>& terminalSessionId() const { return terminalSessionId_; }
    const std::optional<QString>& terminalRepoPath() const { return terminalRepoPath_; }
    bool terminalSessionActive() const { return terminalSessionActive_; }
    const std::optional<QString>& terminalWindowID() const { return terminalWindowID_; }
    bool terminalMonitorEnabled() const { return terminalMonitorEnabled_; }
    bool ttsEnabled() const { return ttsEnabled_; }
    const std::optional<QString>& selectedSpeechDevice() const { return selectedSpeechDevice_; }
    TerminalOutputMonitor* terminalOutputMonitor() const { return terminalOutputMonitor_.get(); }

signals:
    void ttsEnabledChanged();
    void terminalSessionIdChanged();
    void terminalRepoPathChanged();
    void terminalSessionActiveChanged();
    void terminalMonitorEnabledChanged();
    void selectedSpeechDeviceChanged();

private:
    // The daemon reports whether it speaks: the switch follows, nothing is sent back.
    void applyReportedTtsEnabled(bool enabled);
    // Tells a daemon started again (it begins with speech off) what this application shows.
    void restoreSpeechSwitch();
    void systemEntry(const QString& text, const std::optional<QString>& toolName = std::nullopt);
    void setSessionActive(bool active);
    void setSession(const std::optional<QString>& sessionId, const std::optional<QString>& repoPath);
    void typeNextInput();
    void checkInputWasSent(const std::optional<QString>& target, const QString& text, std::function<void()> done);
    void pressEnterAgain(const std::optional<QString>& target, std::function<void()> done);
    // Whether Claude has the terminal, and the foreground program as shown in the log.
    void checkClaudeInForeground(const std::optional<QString>& target,
                                 std::function<void(bool claude, const QString& program)> onChecked);

    TerminalAutomation& terminal_;
    Clock& clock_;
    AppSettings& settings_;
    DaemonClient& daemon_;
    ClaudeConversation& conversation_;
    std::function<std::optional<QString>()> findClaude_;

    std::optional<QString> terminalSessionId_;
    std::optional<QString> terminalRepoPath_;
    bool terminalSessionActive_ = false;
    std::optional<QString> terminalWindowID_;
    bool terminalMonitorEnabled_ = true;
    bool ttsEnabled_ = false;
    std::optional<QString> selectedSpeechDevice_;
    std::unique_ptr<TerminalOutputMonitor> terminalOutputMonitor_;
    std::unique_ptr<Timer> monitorStartTimer_;
    std::unique_ptr<Timer> enterCheckTimer_;
    QStringList pendingInputs_;  // spoken inputs waiting to be typed, the first one in progress
};

#pragma once

#include "platform/SessionProcess.h"
#include "protocol/DaemonRecords.h"

#include <QStringList>

#include <functional>
#include <memory>

class Clock;
class Timer;

// One headless Claude Code session: a long-lived `claude -p` in stream-json
// mode. Turns its output into session_update, log_entry, tool_use and
// conversation_state messages, writes user messages to its input, and ends
// its process group on stop (SIGTERM, then SIGKILL after the grace period).
class ClaudeSession {
public:
    static constexpr std::chrono::milliseconds killGrace{3000};
    // Longest log_entry text and tool_use input value sent on; longer ones are cut and marked.
    static constexpr qsizetype maxTextBytes = 64 * 1024;

    struct Context {
        Clock* clock = nullptr;
        std::function<void(const SocketMessage&)> broadcast;
        // The session's record changed (status, tools, pid, Claude's session id).
        std::function<void()> changed;
        // The process is gone.
        std::function<void()> ended;
        // A process whose turn is over ends after this long without input; the
        // session is resumed by its next input.
        std::chrono::milliseconds idleLimit{std::chrono::minutes(10)};
    };

    ClaudeSession(ClaudeSessionInfo info, Context context);
    ~ClaudeSession();

    // Launches the process and sends the prompt as the first message; an
    // error text when that failed (nothing is left running then).
    QString start(SessionProcessLauncher& launcher, const QString& program);
    // Starts Claude Code again on its earlier conversation and sends the text
    // as the next message; an error text when that failed.
    QString resume(SessionProcessLauncher& launcher, const QString& program, const QString& claudeSessionId,
                   const QString& text);
    // Writes one user message; an error text when the process is gone.
    QString sendInput(const QString& text);
    // Closes the input, ends the process group and marks the session "stopped".
    void stop();
    // Ends the process group without touching the record: the daemon is going down.
    void terminate();
    // Ends the process of a session whose turn is over, keeping its status.
    void retire(const QString& reason);

    const ClaudeSessionInfo& info() const { return info_; }
    const QString& claudeSessionId() const { return claudeSessionId_; }
    bool hasProcess() const { return process_ != nullptr; }
    // Asked to end, but not gone yet.
    bool isEnding() const { return process_ && ending_; }
    // Alive, but its turn is over and no question is open.
    bool isIdle() const;

    static QStringList arguments(const QStringList& disabledTools, const QString& resumeId = {});
    // One stream-json user message line.
    static QByteArray userMessageLine(const QString& text);

private:
    QString launch(SessionProcessLauncher& launcher, const QString& program, const QStringList& arguments,
                   const QString& firstMessage);
    void turnOver();
    void onOutput(const QByteArray& line);
    void onError(const QByteArray& line);
    void onFinished(int exitCode, bool crashed);
    void endGroup();
    void finish(const QString& status);
    void log(const QString& level, const QString& text);
    void conversation(ConversationStateInfo::Kind kind, const QString& text = {}, const QStringList& options = {});
    void update();
    QString tag() const;

    ClaudeSessionInfo info_;
    Context context_;
    std::unique_ptr<SessionProcess> process_;
    std::unique_ptr<Timer> killTimer_;
    std::unique_ptr<Timer> idleTimer_;
    QString claudeSessionId_;
    QStringList stderrTail_;
    bool turnOpen_ = false;
    bool questionOpen_ = false;
    bool outcomeSent_ = false;  // completed or error already told for this turn
    // Input arrived while a turn was still open: Claude Code ends that turn with
    // its own result first and runs the input (with any queued after it) as the next.
    bool staleResult_ = false;
    bool ending_ = false;       // we asked the process to end
};

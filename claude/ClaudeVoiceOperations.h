#pragma once

#include <QString>

#include <optional>

// The terminal-session and spoken-output operations the Claude window and the
// intents call. ClaudeSessionManager is the application's implementation.
class ClaudeVoiceOperations {
public:
    virtual ~ClaudeVoiceOperations() = default;
    virtual void startTerminalSession(const QString& repoPath) = 0;
    virtual void stopTerminalSession() = 0;
    // To the terminal session when one is active, otherwise to the first running daemon session.
    virtual void sendVoiceInput(const QString& text) = 0;
    // No value: toggle.
    virtual void setTTS(std::optional<bool> enabled) = 0;
    virtual void selectAirPlayDevice(const QString& deviceName) = 0;
    virtual void setTerminalMonitorEnabled(bool enabled) = 0;
};

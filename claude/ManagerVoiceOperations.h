#pragma once

#include "claude/ClaudeVoiceOperations.h"

class ClaudeSessionManager;

// The voice operations on the shared manager. Spoken output and daemon input
// go out as commands; the terminal side belongs to the manager's terminal
// sessions, which this forwards to once they exist (until then it logs).
class ManagerVoiceOperations final : public ClaudeVoiceOperations {
public:
    explicit ManagerVoiceOperations(ClaudeSessionManager& manager);

    void startTerminalSession(const QString& repoPath) override;
    void stopTerminalSession() override;
    void sendVoiceInput(const QString& text) override;
    void setTTS(std::optional<bool> enabled) override;
    void selectAirPlayDevice(const QString& deviceName) override;
    void setTerminalMonitorEnabled(bool enabled) override;

private:
    ClaudeSessionManager& manager_;
};

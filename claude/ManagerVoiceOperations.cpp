#include "claude/ManagerVoiceOperations.h"

#include "claude/ClaudeSessionManager.h"
#include "platform/Log.h"
#include "protocol/MessageNames.h"

ManagerVoiceOperations::ManagerVoiceOperations(ClaudeSessionManager& manager)
    : manager_(manager)
{
}

void ManagerVoiceOperations::startTerminalSession(const QString& repoPath)
{
    Log::line(QStringLiteral("[APP] Terminal sessions are not available in this build, not opening ") + repoPath);
}

void ManagerVoiceOperations::stopTerminalSession()
{
    manager_.setTerminalSessionActive(false);
    manager_.setTerminalRepoPath(std::nullopt);
    manager_.setTerminalSessionId(std::nullopt);
}

void ManagerVoiceOperations::sendVoiceInput(const QString& text)
{
    if (manager_.terminalSessionActive()) {
        Log::line(QStringLiteral("[APP] No terminal session active, cannot send voice input"));
        return;
    }
    const QList<ClaudeSessionInfo> active = manager_.activeSessions();
    if (active.isEmpty()) {
        Log::line(QStringLiteral("[APP] No active session for voice input"));
        return;
    }
    AppConversationEntry entry;
    entry.speaker = AppConversationEntry::Speaker::user;
    entry.text = text;
    entry.timestamp = QDateTime::currentDateTime();
    manager_.appendConversationEntry(entry);
    manager_.sendCommand(CommandName::sendInput, {{QStringLiteral("sessionId"), active.first().id},
                                                  {QStringLiteral("text"), text}});
}

void ManagerVoiceOperations::setTTS(std::optional<bool> enabled)
{
    const bool value = enabled.value_or(!manager_.ttsEnabled());
    manager_.setTtsEnabled(value);
    manager_.sendCommand(CommandName::toggleTts,
                         {{QStringLiteral("enabled"), value ? QStringLiteral("true") : QStringLiteral("false")}});
}

void ManagerVoiceOperations::selectAirPlayDevice(const QString& deviceName)
{
    manager_.setSelectedAirPlayDevice(deviceName);
    manager_.sendCommand(CommandName::setTtsDevice, {{QStringLiteral("deviceName"), deviceName}});
}

void ManagerVoiceOperations::setTerminalMonitorEnabled(bool enabled) { manager_.setTerminalMonitorEnabled(enabled); }

#pragma once

#include "claude/AppConversation.h"

#include <QMap>
#include <QString>

#include <optional>

// What a terminal session needs from the rest of the Claude side: the daemon
// (for speech and for spoken input to its sessions) and the shared transcript.
class TerminalSessionHost {
public:
    virtual ~TerminalSessionHost() = default;
    // A daemon command: "speak", "toggle_tts", "set_tts_device", "send_input".
    virtual void sendCommand(const QString& type, const QMap<QString, QString>& parameters) = 0;
    virtual void appendConversationEntry(const AppConversationEntry& entry) = 0;
    virtual void setConversationState(const AppConversationState& state) = 0;
    virtual void setLastQuestion(const QString& question) = 0;
    // The first active daemon session, which takes spoken input while no terminal session runs.
    virtual std::optional<QString> firstActiveSessionId() const = 0;
};

#pragma once

#include "protocol/DaemonRecords.h"

#include <QList>
#include <QString>

#include <optional>

class ClaudeConversation;
class DaemonClient;
class VoiceInputController;

// The two intents other programs reach Claude through: a status answer and
// a message to Claude. Both read the daemon client as it is and never
// connect or start the daemon themselves; every answer is a dialog text.
class ClaudeIntents {
public:
    ClaudeIntents(DaemonClient& daemon, ClaudeConversation& conversation, VoiceInputController& voice);

    // "Was macht Claude?"
    QString status() const;
    // "Sag Claude etwas": sends only when a daemon session runs; *sent says
    // whether the text went anywhere.
    QString sendMessage(const QString& message, bool* sent = nullptr);

    static QString statusDialog(bool isConnected, const std::optional<DaemonStatusInfo>& status,
                                const QList<ClaudeSessionInfo>& sessions, const std::optional<QString>& lastQuestion);

private:
    DaemonClient& daemon_;
    ClaudeConversation& conversation_;
    VoiceInputController& voice_;
};

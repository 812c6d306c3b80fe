#include "claude/ClaudeIntents.h"

#include "claude/ClaudeConversation.h"
#include "claude/DaemonClient.h"
#include "claude/SessionFigures.h"
#include "claude/VoiceInputController.h"

ClaudeIntents::ClaudeIntents(DaemonClient& daemon, ClaudeConversation& conversation, VoiceInputController& voice)
    : daemon_(daemon)
    , conversation_(conversation)
    , voice_(voice)
{
}

QString ClaudeIntents::status() const
{
    return statusDialog(daemon_.isConnected(), daemon_.daemonStatus(), daemon_.sessions(), conversation_.lastQuestion());
}

QString ClaudeIntents::sendMessage(const QString& message, bool* sent)
{
    // Only daemon sessions count here, even while a terminal session runs.
    const bool delivered = !daemon_.activeSessions().isEmpty() && voice_.sendVoiceInput(message);
    if (sent)
        *sent = delivered;
    if (!delivered)
        return QStringLiteral("Keine aktive Claude Session gefunden.");
    return QStringLiteral("Nachricht an Claude gesendet: ") + message;
}

QString ClaudeIntents::statusDialog(bool isConnected, const std::optional<DaemonStatusInfo>& status,
                                    const QList<ClaudeSessionInfo>& sessions, const std::optional<QString>& lastQuestion)
{
    if (!isConnected)
        return QStringLiteral("Der Claude Daemon ist nicht verbunden.");
    if (!status)
        return QStringLiteral("Kein Status verfuegbar.");
    qsizetype running = 0;
    for (const ClaudeSessionInfo& session : sessions)
        running += session.isRunning() ? 1 : 0;
    const QString uptime = SessionFigures::uptimeText(status->uptimeSeconds);
    if (running == 0)
        return QStringLiteral("Claude ist bereit. Keine aktiven Sessions. Daemon laeuft seit %1.").arg(uptime);
    if (lastQuestion)
        return QStringLiteral("Claude wartet auf deine Antwort: ") + *lastQuestion;
    return QStringLiteral("%1 aktive Sessions. Daemon laeuft seit %2.").arg(running).arg(uptime);
}

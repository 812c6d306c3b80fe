#include "app/ClaudeIntentsAdaptor.h"

#include "claude/ClaudeIntents.h"

ClaudeIntentsAdaptor::ClaudeIntentsAdaptor(ClaudeIntents& intents, QObject* parent)
    : QObject(parent)
    , intents_(intents)
{
}

QString ClaudeIntentsAdaptor::SendClaudeMessage(const QString& message)
{
    bool sent = false;
    const QString answer = intents_.sendMessage(message, &sent);
    if (!sent && calledFromDBus())
        sendErrorReply(QLatin1String(notSentError), answer);
    return answer;
}

QString ClaudeIntentsAdaptor::ClaudeStatus() { return intents_.status(); }

#include "app/ClaudeIntentsAdaptor.h"

#include "claude/ClaudeIntents.h"

ClaudeIntentsAdaptor::ClaudeIntentsAdaptor(ClaudeIntents& intents, QObject* parent)
    : QObject(parent)
    , intents_(intents)
{
}

QString ClaudeIntentsAdaptor::SendClaudeMessage(const QString& message) { return intents_.sendMessage(message); }

QString ClaudeIntentsAdaptor::ClaudeStatus() { return intents_.status(); }

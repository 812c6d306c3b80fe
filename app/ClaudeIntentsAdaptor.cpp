#include "app/ClaudeIntentsAdaptor.h"

#include "claude/ClaudeIntents.h"
#include "platform/Log.h"

#include <QDBusError>

ClaudeIntentsAdaptor::ClaudeIntentsAdaptor(ClaudeIntents& intents, QObject* parent)
    : QObject(parent)
    , intents_(intents)
{
}

bool ClaudeIntentsAdaptor::registerOn(QDBusConnection bus)
{
    if (!bus.isConnected()) {
        Log::line(QStringLiteral("[APP] No session bus: the Claude intents are not offered"));
        return false;
    }
    if (!bus.registerObject(QLatin1String(path), this, QDBusConnection::ExportAllSlots)) {
        Log::line(QStringLiteral("[APP] Could not export the Claude intents: ") + bus.lastError().message());
        return false;
    }
    if (!bus.registerService(QLatin1String(service))) {
        Log::line(QStringLiteral("[APP] Could not take the bus name %1: %2")
                      .arg(QLatin1String(service), bus.lastError().message()));
        return false;
    }
    return true;
}

QString ClaudeIntentsAdaptor::SendClaudeMessage(const QString& message) { return intents_.sendMessage(message); }

QString ClaudeIntentsAdaptor::ClaudeStatus() { return intents_.status(); }

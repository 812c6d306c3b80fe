#include "RequestAnswerer.h"

bool RequestAnswerer::withhold(const QDBusMessage& message)
{
    if (!m_silent)
        return false;
    message.setDelayedReply(true);
    m_unanswered.append(message);
    return true;
}

void RequestAnswerer::respond(const QDBusMessage& message, uint response, const QVariantMap& results)
{
    m_connection.send(message.createReply({response, results}));
}

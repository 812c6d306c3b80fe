#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QVariantMap>

// Answers the front end's requests (response code and results), or, while told
// to stay silent, keeps them unanswered as a hung desktop would.
class RequestAnswerer {
public:
    explicit RequestAnswerer(const QDBusConnection& connection) : m_connection(connection) {}

    // The user declines every dialog: requests that ask answer 1 (cancelled).
    void setRefuse(bool refuse) { m_refuse = refuse; }
    bool refuses() const { return m_refuse; }
    void setSilent(bool silent) { m_silent = silent; }

    // True when the request is kept unanswered; the caller then stops.
    bool withhold(const QDBusMessage& message);
    void respond(const QDBusMessage& message, uint response, const QVariantMap& results = {});
    void send(const QDBusMessage& message) { m_connection.send(message); }

private:
    QDBusConnection m_connection;
    QList<QDBusMessage> m_unanswered;
    bool m_refuse = false;
    bool m_silent = false;
};

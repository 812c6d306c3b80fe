#pragma once

#include <QDBusMessage>
#include <QString>
#include <QVariantList>

#include <chrono>

// Calls Parlovox's objects on the session bus, each call bounded in time.
class BusClient {
public:
    static inline const QString serviceName = QStringLiteral("org.parlovox.Parlovox");

    BusClient() = default;
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    // False when no session bus is reachable or no instance holds the name.
    bool isRunning() const;

    // The reply, or an error message (its text for the user in errorMessage()).
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments, std::chrono::milliseconds timeout) const;

private:
    mutable bool callFailed_ = false;
};

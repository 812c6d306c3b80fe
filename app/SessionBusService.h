#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

class QObject;

// Parlovox on the session bus: one well-known name under which the features
// export their objects. Objects may be added before or after the name is
// claimed; all leave the bus with this service. Main thread only.
class SessionBusService {
public:
    static inline const QString serviceName = QStringLiteral("org.parlovox.Parlovox");

    explicit SessionBusService(QDBusConnection connection = QDBusConnection::sessionBus());
    ~SessionBusService();
    SessionBusService(const SessionBusService&) = delete;
    SessionBusService& operator=(const SessionBusService&) = delete;

    // Exports the object's scriptable slots under path (its interface is its
    // "D-Bus Interface" class info). False, logged, when the bus refuses.
    bool addObject(const QString& path, QObject* object);
    enum class Claim { claimed, noBus, taken };
    // Claims the name; logged when there is no bus or another instance has it.
    Claim start();
    bool isRegistered() const { return registered_; }

    // Asks the instance that holds the name to show its window, waiting at most
    // timeoutMs for the answer; the error text, empty when it answered.
    static QString showRunningInstance(int timeoutMs = 5000);

private:
    QDBusConnection connection_;
    QStringList paths_;
    bool registered_ = false;
};

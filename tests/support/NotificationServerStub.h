#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification server on its own connection to the session bus: it owns
// org.freedesktop.Notifications and records every Notify call.
class NotificationServerStub final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QVariantMap hints;
        int expireTimeout;
        uint returnedId;
        QStringList actions;  // key, label, key, label…
    };

    NotificationServerStub();
    ~NotificationServerStub() override;
    bool isRegistered() const { return registered_; }
    // What a real server sends when the user clicks a button, then closes it.
    void invokeAction(uint id, const QString& key);
    void close(uint id);

    QList<Call> calls;
    QString refuseWith;  // set: Notify answers with this error message
    QStringList capabilities{"body"};

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    QStringList GetCapabilities();

private:
    QDBusConnection bus_;
    bool registered_ = false;
    uint nextId_ = 1;
};

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class ClaudeIntents;

// The Claude intents on the session bus: object "/org/parlovox/Parlovox/Claude",
// interface "org.parlovox.Parlovox.Claude". Each method returns the dialog text.
class ClaudeIntentsAdaptor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parlovox.Parlovox.Claude")
public:
    static constexpr const char* service = "org.parlovox.Parlovox";
    static constexpr const char* path = "/org/parlovox/Parlovox/Claude";
    static constexpr const char* interface = "org.parlovox.Parlovox.Claude";

    explicit ClaudeIntentsAdaptor(ClaudeIntents& intents, QObject* parent = nullptr);

    // Exports the object and takes the service name; false (and a log line) when the bus refuses.
    bool registerOn(QDBusConnection bus);

public slots:
    QString SendClaudeMessage(const QString& message);
    QString ClaudeStatus();

private:
    ClaudeIntents& intents_;
};

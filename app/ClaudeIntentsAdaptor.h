#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

class ClaudeIntents;

// The Claude intents on the session bus (exported through SessionBusService):
// object "/org/parlovox/Parlovox/Claude", interface "org.parlovox.Parlovox.Claude".
// Each method returns the dialog text; a message that went nowhere is an error
// reply (notSentError) whose message is that text.
class ClaudeIntentsAdaptor : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parlovox.Parlovox.Claude")
public:
    static constexpr const char* path = "/org/parlovox/Parlovox/Claude";
    static constexpr const char* interface = "org.parlovox.Parlovox.Claude";
    static constexpr const char* notSentError = "org.parlovox.Parlovox.Claude.NotSent";

    explicit ClaudeIntentsAdaptor(ClaudeIntents& intents, QObject* parent = nullptr);

public slots:
    Q_SCRIPTABLE QString SendClaudeMessage(const QString& message);
    Q_SCRIPTABLE QString ClaudeStatus();

private:
    ClaudeIntents& intents_;
};

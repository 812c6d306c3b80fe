#pragma once

#include <QObject>
#include <QString>

// Named in-process notifications between windows and the application shell.
class InProcessNotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr const char* toggleWakeWordListening = "toggleWakeWordListening";

    void post(const QString& name) { emit posted(name); }

signals:
    void posted(const QString& name);
};

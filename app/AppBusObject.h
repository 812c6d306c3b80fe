#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The application itself on the session bus: a second start of Parlovox asks
// the running one to show its window instead of starting again.
class AppBusObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parlovox.Parlovox.App")

public:
    static inline const QString objectPath = QStringLiteral("/org/parlovox/Parlovox");
    static inline const QString interfaceName = QStringLiteral("org.parlovox.Parlovox.App");

    explicit AppBusObject(std::function<void()> showWindow, QObject* parent = nullptr);

public slots:
    // Shows the recording window in front.
    Q_SCRIPTABLE void ShowWindow();

private:
    std::function<void()> showWindow_;
};

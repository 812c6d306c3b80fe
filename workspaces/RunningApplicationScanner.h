#pragma once

#include "platform/WindowSystem.h"

#include <QList>
#include <QString>

#include <optional>

class ApplicationLauncher;

// A running application as the window system shows it: the windows of one
// process and window class.
struct RunningApplication {
    QString name;                       // desktop entry Name, else the window class, else "Unknown"
    std::optional<QString> identifier;  // desktop-file id, when an entry matches
    qint64 pid = 0;
    QString className;
    QString instanceName;
    QList<SystemWindow> windows;        // in the window manager's client order

    // The key launches and ready applications are filed under.
    QString key() const { return identifier.value_or(name); }
};

// Groups the managed windows into applications, leaving out this program's own.
class RunningApplicationScanner {
public:
    RunningApplicationScanner(WindowSystem& windowSystem, ApplicationLauncher& launcher, qint64 ownPid);

    // In the order of each application's first window.
    QList<RunningApplication> runningApplications();
    // The same grouping for a list already read.
    QList<RunningApplication> group(const QList<SystemWindow>& windows);

private:
    WindowSystem& windowSystem_;
    ApplicationLauncher& launcher_;
    qint64 ownPid_;
};

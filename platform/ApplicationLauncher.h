#pragma once

#include <QString>

#include <optional>

// An installed application as its desktop entry describes it.
struct DesktopEntry {
    QString id;               // desktop-file id, e.g. "org.gnome.Terminal.desktop"
    QString name;             // Name
    QString startupWMClass;   // StartupWMClass, empty when the entry has none
    QString filePath;         // where the entry lives
};

// Finds installed applications and starts them.
class ApplicationLauncher {
public:
    virtual ~ApplicationLauncher() = default;

    virtual std::optional<DesktopEntry> findById(const QString& desktopId) = 0;
    // The first entry whose Name equals name.
    virtual std::optional<DesktopEntry> findByName(const QString& name) = 0;
    // The entry a window belongs to: its own application id, else an entry whose
    // StartupWMClass or id matches the window's class or instance name.
    virtual std::optional<DesktopEntry> findForWindow(const QString& applicationId, const QString& className,
                                                      const QString& instanceName) = 0;
    // An executable of that name on PATH.
    virtual std::optional<QString> findExecutable(const QString& name) = 0;

    struct Launch {
        bool started = false;
        qint64 pid = 0;   // 0 when the application was started without a child of ours (D-Bus activation)
        QString error;    // when not started
    };
    virtual Launch launchEntry(const QString& desktopId) = 0;
    virtual Launch launchExecutable(const QString& path) = 0;
};

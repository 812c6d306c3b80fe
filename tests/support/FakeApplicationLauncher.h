#pragma once

#include "platform/ApplicationLauncher.h"

#include <QList>
#include <QStringList>

// Installed applications in memory; launches are recorded, never run.
class FakeApplicationLauncher final : public ApplicationLauncher {
public:
    QList<DesktopEntry> entries;
    QStringList executables;      // full paths, found by file name
    QStringList launches;         // "entry <id>" or "exec <path>"
    Launch nextLaunch{true, 4242, {}};

    std::optional<DesktopEntry> findById(const QString& id) override
    {
        for (const DesktopEntry& e : entries) {
            if (e.id == id)
                return e;
        }
        return std::nullopt;
    }
    std::optional<DesktopEntry> findByName(const QString& name) override
    {
        for (const DesktopEntry& e : entries) {
            if (e.name == name)
                return e;
        }
        return std::nullopt;
    }
    std::optional<DesktopEntry> findForWindow(const QString&, const QString& className, const QString&) override
    {
        for (const DesktopEntry& e : entries) {
            if (!e.startupWMClass.isEmpty() && e.startupWMClass == className)
                return e;
        }
        return std::nullopt;
    }
    std::optional<QString> findExecutable(const QString& name) override
    {
        for (const QString& path : executables) {
            if (path.section(QLatin1Char('/'), -1) == name)
                return path;
        }
        return std::nullopt;
    }
    Launch launchEntry(const QString& id) override
    {
        launches << QStringLiteral("entry ") + id;
        return nextLaunch;
    }
    Launch launchExecutable(const QString& path) override
    {
        launches << QStringLiteral("exec ") + path;
        return nextLaunch;
    }
};

#pragma once

#include "platform/WindowSystem.h"

#include <QStringList>

#include <algorithm>

// A window manager in memory: requests change the windows at once and are
// recorded as text ("position 7 10,20", "size 7 300x200", "desktop 7 2", "activate 7").
class FakeWindowSystem final : public WindowSystem {
public:
    bool manager = true;
    QList<SystemWindow> windows;     // client order
    QList<quint64> stacking;         // bottom to top; empty: client order
    std::optional<qint64> current = 0;
    std::optional<quint64> active;
    bool activationFocuses = true;
    QStringList requests;

    SystemWindow& add(quint64 id, qint64 pid, const QString& className, const QString& title, QRect frame)
    {
        SystemWindow w;
        w.id = id;
        w.pid = pid;
        w.className = className;
        w.instanceName = className.toLower();
        w.title = title;
        w.frame = frame;
        w.desktop = 0;
        w.isViewable = true;
        windows.append(w);
        return windows.last();
    }

    bool hasWindowManager() override { return manager; }
    QList<SystemWindow> managedWindows() override { return windows; }
    std::optional<SystemWindow> window(quint64 id) override
    {
        const SystemWindow* w = find(id);
        return w ? std::optional<SystemWindow>(*w) : std::nullopt;
    }
    QList<quint64> stackingOrder() override
    {
        if (!stacking.isEmpty())
            return stacking;
        QList<quint64> ids;
        for (const SystemWindow& w : windows)
            ids.append(w.id);
        return ids;
    }
    std::optional<qint64> currentDesktop() override { return current; }
    QStringList propertyNames(quint64) override { return {QStringLiteral("WM_CLASS"), QStringLiteral("WM_NAME")}; }

    bool setPosition(quint64 id, const QPoint& p, QString* error) override
    {
        requests << QStringLiteral("position %1 %2,%3").arg(id).arg(p.x()).arg(p.y());
        return change(id, error, [&](SystemWindow& w) { w.frame.moveTopLeft(p); });
    }
    bool setSize(quint64 id, const QSize& s, QString* error) override
    {
        requests << QStringLiteral("size %1 %2x%3").arg(id).arg(s.width()).arg(s.height());
        return change(id, error, [&](SystemWindow& w) { w.frame.setSize(s); });
    }
    bool moveToDesktop(quint64 id, qint64 desktop, QString* error) override
    {
        requests << QStringLiteral("desktop %1 %2").arg(id).arg(desktop);
        return change(id, error, [&](SystemWindow& w) { w.desktop = desktop; });
    }
    bool activate(quint64 id, QString* error) override
    {
        requests << QStringLiteral("activate %1").arg(id);
        return change(id, error, [&](SystemWindow& w) {
            if (activationFocuses)
                active = w.id;
        });
    }
    std::optional<quint64> activeWindow() override { return active; }

    SystemWindow* find(quint64 id)
    {
        auto it = std::find_if(windows.begin(), windows.end(), [id](const SystemWindow& w) { return w.id == id; });
        return it == windows.end() ? nullptr : &*it;
    }

private:
    template <typename Change>
    bool change(quint64 id, QString* error, Change apply)
    {
        SystemWindow* w = find(id);
        if (!w) {
            if (error)
                *error = QStringLiteral("BadWindow");
            return false;
        }
        apply(*w);
        return true;
    }
};

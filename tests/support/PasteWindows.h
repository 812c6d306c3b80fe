#pragma once

#include "platform/WindowSystem.h"
#include "tests/support/WaitFor.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

// Windows on the test desktop that a paste goes into, and the focus on them.
// Header-only: its users link the window system they use.
namespace PasteWindows {

// Arguments for an xterm that writes every byte its terminal gets to file (the
// shell replaced by cat on a raw terminal). Stock xterm pastes the clipboard on
// Ctrl+Shift+V only when bound so, as users do; most terminals have it built in.
inline QStringList readingXterm(const QString& file)
{
    return {QStringLiteral("-xrm"),
            QStringLiteral("XTerm*VT100.translations: #override Ctrl Shift <Key>V: insert-selection(CLIPBOARD)"),
            QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("stty raw -echo; exec cat > \"$0\""), file};
}

inline QString fileText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The viewable window of process pid, waited for with a bound.
inline std::optional<SystemWindow> windowOf(WindowSystem& windows, qint64 pid)
{
    std::optional<SystemWindow> found;
    waitFor([&] {
        for (const SystemWindow& w : windows.managedWindows()) {
            if (w.pid == pid && w.isViewable)
                found = w;
        }
        return found.has_value();
    }, 10000);
    return found;
}

// Activates the window and waits (bounded) until the window manager says it has the focus.
inline bool focus(WindowSystem& windows, quint64 id)
{
    QString error;
    return windows.activate(id, &error) && waitFor([&] { return windows.activeWindow() == id; });
}

} // namespace PasteWindows

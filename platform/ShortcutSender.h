#pragma once

#include <QString>
#include <Qt>

#include <functional>

// Presses a key combination (Ctrl+V) in whatever window has the keyboard focus,
// as if from the keyboard.
class ShortcutSender {
public:
    // sent false with the reason.
    using Done = std::function<void(bool sent, const QString& error)>;

    virtual ~ShortcutSender() = default;
    // Presses key (a letter or digit) with modifiers held, then lets all go.
    // done runs once, on the main thread: at once, or later where the desktop
    // first asks the user whether Parlovox may use the keyboard.
    virtual void pressShortcut(Qt::KeyboardModifiers modifiers, Qt::Key key, Done done) = 0;
};

#pragma once

#include "platform/KeystrokeSender.h"
#include "platform/ShortcutSender.h"

#include <QHash>

#include <chrono>
#include <memory>

struct _XDisplay;
class Clock;
class Timer;

// Types through the XTest extension on a connection owned by the caller.
// A character the keyboard map has no key for gets a spare key code mapped to
// it for the moment; the map is put back a while later, once the receiving
// client has surely read its key events with the changed map. Shortcuts
// are pressed on the keys the map already has.
class X11KeystrokeSender final : public KeystrokeSender, public ShortcutSender {
public:
    static constexpr std::chrono::milliseconds mapRestoreDelay{1000};

    X11KeystrokeSender(_XDisplay* display, Clock& clock);
    ~X11KeystrokeSender() override;

    bool isAvailable() override;
    bool typeText(const QString& text, QString* error) override;
    // Answers at once.
    void pressShortcut(Qt::KeyboardModifiers modifiers, Qt::Key key, Done done) override;

    // The keysym X uses for a Unicode character.
    static unsigned long keysymFor(char32_t codePoint);

private:
    struct Key {
        unsigned keycode = 0;
        bool shift = false;
    };
    Key keyFor(unsigned long keysym, QString* error);
    void restoreMap();

    _XDisplay* display_;
    Clock& clock_;
    QHash<unsigned long, unsigned> borrowed_;  // keysym -> spare key code mapped to it
    std::unique_ptr<Timer> restoreTimer_;
};

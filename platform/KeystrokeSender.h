#pragma once

#include <QString>

// Types text into whatever window has the keyboard focus, as if from the keyboard.
class KeystrokeSender {
public:
    virtual ~KeystrokeSender() = default;
    // False when synthetic keystrokes cannot be sent at all.
    virtual bool isAvailable() = 0;
    // Types every character of text ("\n" as Return), including characters the
    // keyboard layout has no key for. False with a reason when it could not.
    virtual bool typeText(const QString& text, QString* error) = 0;
};

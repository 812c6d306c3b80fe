#pragma once

#include <QString>

// Text on its way to a terminal or to the keyboard as typed characters. A
// control character acts as a key in a line editor even inside quotes (Ctrl-U,
// Return, Ctrl-C, Escape), and a format character (bidi override, zero-width)
// makes the shown line differ from the one that runs.
class TypedTextCleaner {
public:
    struct Result {
        QString text;
        qsizetype spaced = 0;   // line breaks and tabs that became spaces
        qsizetype removed = 0;  // other control and format characters dropped
    };

    // Dictated or sent text: every line break ("\r\n" counts as one) and tab
    // becomes a space, every other control or format character is removed.
    static Result cleaned(const QString& text);
    // Whether text holds no control or format character, so it is typed as shown.
    static bool isPlain(const QString& text);
    // text for a log line, with each such character written as \u{...}.
    static QString visible(const QString& text);
};

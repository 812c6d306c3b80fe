#pragma once

#include <QString>

#include <optional>

// One argument of a desktop entry's Exec key, written so that launchers pass it
// on as it is: double quotes around an argument with a reserved character (a
// space among them), backslashes before " ` $ \ inside them, %% for a percent
// sign, then the key file's own escapes for backslash, tab and line breaks.
class DesktopEntryQuoter {
public:
    // None when the text holds a control character a key file value cannot carry.
    static std::optional<QString> execArgument(const QString& text);
};

#pragma once

#include <QString>

#include <optional>

// Words typed into an interactive shell, quoted for that shell: inside single
// quotes POSIX shells take every character as it is, while fish reads \\ and \'
// as escapes there.
class ShellQuoter {
public:
    enum class Dialect { posix, fish };

    // The dialect of a shell by its program name or path ("bash", "/usr/bin/fish",
    // a login shell's "-zsh"); none for a program that is no shell known here.
    static std::optional<Dialect> dialectOf(const QString& program);
    // text as one single-quoted word the shell reads back as exactly text; none
    // when text is empty or holds a character that would act as a key in the
    // shell's line editor or hide what the line does (see TypedTextCleaner).
    static std::optional<QString> singleQuoted(const QString& text, Dialect dialect);
    // text between double quotes, with nothing in it expanded ($, backquotes in
    // POSIX shells); line breaks stay, for the shell to read on.
    static QString doubleQuoted(const QString& text, Dialect dialect);
};

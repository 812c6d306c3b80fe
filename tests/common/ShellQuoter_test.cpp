#include "common/ShellQuoter.h"

#include <gtest/gtest.h>

namespace {

using Dialect = ShellQuoter::Dialect;

TEST(ShellQuoter, QuotesAWordForEachShell)
{
    struct Case {
        const char* text;
        Dialect dialect;
        const char* quoted;
    };
    const Case cases[] = {
        {"/home/a/My Project", Dialect::posix, "'/home/a/My Project'"},
        {"/home/a/it's", Dialect::posix, "'/home/a/it'\\''s'"},
        {"/x/\"q\" $HOME `id` ä", Dialect::posix, "'/x/\"q\" $HOME `id` ä'"},
        {"''", Dialect::posix, "''\\'''\\'''"},
        {"x\\'; touch pwned #", Dialect::posix, "'x\\'\\''; touch pwned #'"},
        // fish reads \\ and \' inside single quotes.
        {"/home/a/it's", Dialect::fish, "'/home/a/it\\'s'"},
        {"x\\'; touch pwned #", Dialect::fish, "'x\\\\\\'; touch pwned #'"},
        {"/x/\"q\" $HOME `id` ä", Dialect::fish, "'/x/\"q\" $HOME `id` ä'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellQuoter::singleQuoted(QString::fromUtf8(c.text), c.dialect), QString::fromUtf8(c.quoted)) << c.text;
}

TEST(ShellQuoter, RefusesWhatCannotBeTypedSafely)
{
    for (const char16_t* text : {u"", u"a\u0015b", u"a\rb", u"a\nb", u"a\u001b[2~", u"a\u0085b", u"a\u009bb",
                                 u"a\u202eb", u"a\u2066b", u"a\u200bb", u"a\ufeffb", u"a\u2028b"}) {
        const QString word = QString::fromUtf16(text);
        EXPECT_FALSE(ShellQuoter::singleQuoted(word, Dialect::posix)) << word.toStdString();
        EXPECT_FALSE(ShellQuoter::singleQuoted(word, Dialect::fish)) << word.toStdString();
    }
}

TEST(ShellQuoter, KnowsTheShellsByTheirProgramName)
{
    EXPECT_EQ(ShellQuoter::dialectOf("/usr/bin/fish"), Dialect::fish);
    EXPECT_EQ(ShellQuoter::dialectOf("-fish"), Dialect::fish);
    for (const char* shell : {"/bin/bash", "/usr/bin/zsh", "/bin/sh", "sh", "-bash", "dash"})
        EXPECT_EQ(ShellQuoter::dialectOf(shell), Dialect::posix) << shell;
    for (const char* other : {"", "claude", "node", "tcsh", "nu", "tmux", "fishy"})
        EXPECT_FALSE(ShellQuoter::dialectOf(other)) << other;
}

} // namespace

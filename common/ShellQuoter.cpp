#include "common/ShellQuoter.h"

#include "common/TypedTextCleaner.h"

#include <QStringList>

std::optional<ShellQuoter::Dialect> ShellQuoter::dialectOf(const QString& program)
{
    QString name = program.section(QLatin1Char('/'), -1);
    if (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    if (name == QLatin1String("fish"))
        return Dialect::fish;
    static const QStringList posix{QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("zsh"),
                                   QStringLiteral("dash"), QStringLiteral("ksh"), QStringLiteral("mksh"),
                                   QStringLiteral("ash")};
    if (posix.contains(name))
        return Dialect::posix;
    return std::nullopt;
}

std::optional<QString> ShellQuoter::singleQuoted(const QString& text, Dialect dialect)
{
    if (text.isEmpty() || !TypedTextCleaner::isPlain(text))
        return std::nullopt;
    QString escaped = text;
    if (dialect == Dialect::posix)
        escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    else
        escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString ShellQuoter::doubleQuoted(const QString& text, Dialect dialect)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('$'), QStringLiteral("\\$"));
    // fish has no backquote substitution: a backslash before one would stay in the text.
    if (dialect == Dialect::posix)
        escaped.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

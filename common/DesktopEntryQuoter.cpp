#include "common/DesktopEntryQuoter.h"

std::optional<QString> DesktopEntryQuoter::execArgument(const QString& text)
{
    static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    bool quote = text.isEmpty();
    QString argument;
    for (const QChar c : text) {
        if (reserved.contains(c))
            quote = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            argument += u'\\';
        else if (c == u'%')
            argument += u'%';
        else if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0x7f)
            return std::nullopt;
        argument += c;
    }
    if (quote)
        argument = u'"' + argument + u'"';
    // The key file reads its string escapes before the Exec quoting.
    QString value;
    for (const QChar c : std::as_const(argument)) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

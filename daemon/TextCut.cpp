#include "daemon/TextCut.h"

#include <QByteArray>

QString TextCut::toBytes(const QString& text, qsizetype maxBytes)
{
    // Every UTF-16 unit is at most three bytes of UTF-8.
    if (text.size() * 3 <= maxBytes)
        return text;
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes)
        return text;
    const QString mark = QStringLiteral(" … [cut, %1 bytes in all]").arg(utf8.size());
    qsizetype end = qMax<qsizetype>(0, maxBytes - mark.toUtf8().size());
    // Never inside a character: back off over continuation bytes (10xxxxxx).
    while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(utf8.left(end)) + mark;
}

QString TextCut::atSentenceEnd(const QString& text, qsizetype maxCharacters)
{
    if (text.size() <= maxCharacters)
        return text;
    auto endsSentence = [&text](qsizetype i) {
        const QChar c = text.at(i);
        return (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QChar(0x2026))
            && (i + 1 == text.size() || text.at(i + 1).isSpace());
    };
    for (qsizetype i = maxCharacters - 1; i >= maxCharacters / 2; --i) {
        if (endsSentence(i))
            return text.left(i + 1);
    }
    for (qsizetype i = maxCharacters; i >= maxCharacters / 2; --i) {
        if (text.at(i).isSpace())
            return text.left(i).trimmed();
    }
    qsizetype end = maxCharacters;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

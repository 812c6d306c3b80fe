#include "common/TypedTextCleaner.h"

namespace {

enum class Kind { plain, space, removed };

Kind kindOf(char32_t c)
{
    switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:    // next line
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
        return Kind::space;
    default:
        break;
    }
    switch (QChar::category(c)) {
    case QChar::Other_Control:  // C0, DEL, C1
    case QChar::Other_Format:   // bidi controls, zero-width characters
    case QChar::Other_Surrogate:  // a half pair
        return Kind::removed;
    default:
        return Kind::plain;
    }
}

// Calls f(codePoint, utf16Length) for each code point of text; a lone surrogate is one of its own.
template <typename F>
void forEachCodePoint(const QString& text, F f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]), i, 2);
            ++i;
        } else {
            f(char32_t(c.unicode()), i, 1);
        }
    }
}

} // namespace

TypedTextCleaner::Result TypedTextCleaner::cleaned(const QString& text)
{
    Result result;
    result.text.reserve(text.size());
    char32_t previous = 0;
    forEachCodePoint(text, [&](char32_t c, qsizetype at, qsizetype length) {
        const Kind kind = kindOf(c);
        if (kind == Kind::plain) {
            result.text += QStringView(text).sliced(at, length);
        } else if (kind == Kind::space) {
            if (!(c == U'\n' && previous == U'\r')) {
                result.text += QLatin1Char(' ');
                ++result.spaced;
            }
        } else {
            ++result.removed;
        }
        previous = c;
    });
    return result;
}

bool TypedTextCleaner::isPlain(const QString& text)
{
    bool plain = true;
    forEachCodePoint(text, [&](char32_t c, qsizetype, qsizetype) { plain = plain && kindOf(c) == Kind::plain; });
    return plain;
}

QString TypedTextCleaner::visible(const QString& text)
{
    QString shown;
    forEachCodePoint(text, [&](char32_t c, qsizetype at, qsizetype length) {
        if (kindOf(c) == Kind::plain)
            shown += QStringView(text).sliced(at, length);
        else
            shown += QStringLiteral("\\u{%1}").arg(quint32(c), 0, 16);
    });
    return shown;
}

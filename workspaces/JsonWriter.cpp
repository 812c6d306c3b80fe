#include "workspaces/JsonWriter.h"

#include <QLocale>

#include <cassert>
#include <cmath>

namespace {

// UTF-16 code units remapped so that comparing them gives code point order.
char16_t codePointOrder(char16_t unit)
{
    if (unit >= 0xE000)
        return static_cast<char16_t>(unit - 0x800);
    if (unit >= 0xD800)
        return static_cast<char16_t>(unit + 0x2000);
    return unit;
}

} // namespace

bool JsonWriter::keyLess(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return codePointOrder(x) < codePointOrder(y);
    }
    return a.size() < b.size();
}

void JsonWriter::indent(qsizetype depth)
{
    out_.append(depth * 2, ' ');
}

void JsonWriter::beforeElement()
{
    if (levels_.isEmpty())
        return;
    Level& level = levels_.last();
    if (level.isObject)
        return;  // the key already placed the value
    out_ += level.count > 0 ? ",\n" : "\n";
    ++level.count;
    indent(levels_.size());
}

void JsonWriter::writeKey(const QByteArray& utf8)
{
    assert(!levels_.isEmpty() && levels_.last().isObject);
    Level& level = levels_.last();
    assert((level.count == 0 || level.lastKey < utf8) && "keys out of order");
    level.lastKey = utf8;
    out_ += level.count > 0 ? ",\n" : "\n";
    ++level.count;
    indent(levels_.size());
    writeString(utf8);
    out_ += " : ";
}

void JsonWriter::key(const char* latin1Key)
{
    writeKey(QByteArray::fromRawData(latin1Key, qstrlen(latin1Key)));
}

void JsonWriter::key(const QString& key)
{
    writeKey(key.toUtf8());
}

void JsonWriter::beginObject()
{
    beforeElement();
    out_ += '{';
    levels_.append(Level{true, 0, {}});
}

void JsonWriter::endObject()
{
    assert(!levels_.isEmpty() && levels_.last().isObject);
    const bool empty = levels_.last().count == 0;
    levels_.removeLast();
    if (!empty) {
        out_ += '\n';
        indent(levels_.size());
    }
    out_ += '}';
}

void JsonWriter::beginArray()
{
    beforeElement();
    out_ += '[';
    levels_.append(Level{false, 0, {}});
}

void JsonWriter::endArray()
{
    assert(!levels_.isEmpty() && !levels_.last().isObject);
    const bool empty = levels_.last().count == 0;
    levels_.removeLast();
    if (!empty) {
        out_ += '\n';
        indent(levels_.size());
    }
    out_ += ']';
}

void JsonWriter::value(const QString& text)
{
    beforeElement();
    writeString(text.toUtf8());
}

void JsonWriter::value(double number)
{
    beforeElement();
    if (!std::isfinite(number)) {
        if (error_.isEmpty())
            error_ = QStringLiteral("The number %1 cannot be written as JSON").arg(number);
        out_ += '0';
        return;
    }
    // Whole numbers as integers, the rest in the shortest form that reads back exactly.
    constexpr double exactIntegers = 9007199254740992.0;  // 2^53
    if (std::trunc(number) == number && std::abs(number) < exactIntegers)
        out_ += QByteArray::number(static_cast<qint64>(number));
    else
        out_ += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
}

void JsonWriter::value(qint64 number)
{
    beforeElement();
    out_ += QByteArray::number(number);
}

void JsonWriter::value(bool flag)
{
    beforeElement();
    out_ += flag ? "true" : "false";
}

void JsonWriter::writeString(const QByteArray& utf8)
{
    static const char hex[] = "0123456789abcdef";
    out_ += '"';
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out_.append(utf8.constData() + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            out_ += "\\u00";
            out_ += hex[c >> 4];
            out_ += hex[c & 0xF];
        }
    }
    out_.append(utf8.constData() + plainFrom, utf8.size() - plainFrom);
    out_ += '"';
}

QByteArray JsonWriter::finish()
{
    assert(levels_.isEmpty());
    out_ += '\n';
    return std::move(out_);
}

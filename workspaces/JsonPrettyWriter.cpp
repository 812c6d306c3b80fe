#include "workspaces/JsonPrettyWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// UTF-16 code units remapped so that comparing them gives code point order,
// which is the byte order of the UTF-8 form.
char16_t codePointOrder(char16_t unit)
{
    if (unit >= 0xE000)
        return static_cast<char16_t>(unit - 0x800);
    if (unit >= 0xD800)
        return static_cast<char16_t>(unit + 0x2000);
    return unit;
}

bool utf8Less(const QString& a, const QString& b)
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

class Writer {
public:
    bool write(const QJsonValue& value, int depth)
    {
        switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            out_ += "null";
            return true;
        case QJsonValue::Bool:
            out_ += value.toBool() ? "true" : "false";
            return true;
        case QJsonValue::Double:
            return writeNumber(value);
        case QJsonValue::String:
            writeString(value.toString());
            return true;
        case QJsonValue::Array:
            return writeArray(value.toArray(), depth);
        case QJsonValue::Object:
            return writeObject(value.toObject(), depth);
        }
        return true;
    }

    QByteArray out_;
    QString error_;

private:
    void indent(int depth) { out_.append(depth * 2, ' '); }

    bool writeNumber(const QJsonValue& value)
    {
        if (value.toVariant().userType() == QMetaType::LongLong) {
            out_ += QByteArray::number(value.toInteger());
            return true;
        }
        const double number = value.toDouble();
        if (!std::isfinite(number)) {
            error_ = QStringLiteral("The number %1 cannot be written as JSON").arg(number);
            return false;
        }
        out_ += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
        return true;
    }

    void writeString(const QString& text)
    {
        static const char hex[] = "0123456789abcdef";
        out_ += '"';
        for (const char c : text.toUtf8()) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out_ += "\\u00";
                    out_ += hex[(c >> 4) & 0xF];
                    out_ += hex[c & 0xF];
                } else {
                    out_ += c;
                }
            }
        }
        out_ += '"';
    }

    bool writeArray(const QJsonArray& array, int depth)
    {
        if (array.isEmpty()) {
            out_ += "[]";
            return true;
        }
        out_ += "[\n";
        for (qsizetype i = 0; i < array.size(); ++i) {
            indent(depth + 1);
            if (!write(array.at(i), depth + 1))
                return false;
            out_ += i + 1 < array.size() ? ",\n" : "\n";
        }
        indent(depth);
        out_ += ']';
        return true;
    }

    bool writeObject(const QJsonObject& object, int depth)
    {
        if (object.isEmpty()) {
            out_ += "{}";
            return true;
        }
        std::vector<std::pair<QString, QJsonValue>> members;
        members.reserve(static_cast<size_t>(object.size()));
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            members.emplace_back(it.key(), it.value());
        // QJsonObject keeps UTF-16 order, which differs only around surrogates.
        const auto byKey = [](const auto& a, const auto& b) { return utf8Less(a.first, b.first); };
        if (!std::is_sorted(members.begin(), members.end(), byKey))
            std::sort(members.begin(), members.end(), byKey);

        out_ += "{\n";
        for (size_t i = 0; i < members.size(); ++i) {
            indent(depth + 1);
            writeString(members[i].first);
            out_ += " : ";
            if (!write(members[i].second, depth + 1))
                return false;
            out_ += i + 1 < members.size() ? ",\n" : "\n";
        }
        indent(depth);
        out_ += '}';
        return true;
    }
};

} // namespace

namespace JsonPrettyWriter {

std::optional<QByteArray> write(const QJsonValue& value, QString* error)
{
    Writer writer;
    if (!writer.write(value, 0)) {
        if (error)
            *error = writer.error_;
        return std::nullopt;
    }
    writer.out_ += '\n';
    return writer.out_;
}

} // namespace JsonPrettyWriter

#include "common/StrictJsonReader.h"

#include "common/IsoDate.h"
#include "common/UuidText.h"

#include <cmath>

StrictJsonReader::StrictJsonReader(QJsonObject object)
    : object_(std::move(object))
{
}

void StrictJsonReader::failWith(const QString& message)
{
    if (error_.isEmpty())
        error_ = message;
}

void StrictJsonReader::mistyped(const char* key)
{
    failWith(QStringLiteral("the value of \"%1\" has the wrong type").arg(QLatin1String(key)));
}

QJsonValue StrictJsonReader::required(const char* key)
{
    const QJsonValue value = object_.value(QLatin1String(key));
    if (value.isUndefined())
        failWith(QStringLiteral("the key \"%1\" is missing").arg(QLatin1String(key)));
    return value;
}

QJsonValue StrictJsonReader::optional(const char* key) const
{
    const QJsonValue value = object_.value(QLatin1String(key));
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

std::optional<qint64> StrictJsonReader::integerOf(const QJsonValue& value, qint64 min, qint64 max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // 2^63 itself is out of range; doubles at the limits round outward.
    if (!std::isfinite(d) || d != std::trunc(d) || d < static_cast<double>(min)
        || d >= static_cast<double>(max) + 1.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

QString StrictJsonReader::string(const char* key)
{
    const QJsonValue value = required(key);
    if (!value.isString())
        mistyped(key);
    return value.toString();
}

std::optional<QString> StrictJsonReader::optionalString(const char* key)
{
    const QJsonValue value = optional(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        mistyped(key);
    return value.toString();
}

double StrictJsonReader::number(const char* key)
{
    const QJsonValue value = required(key);
    if (!value.isDouble())
        mistyped(key);
    return value.toDouble();
}

std::optional<double> StrictJsonReader::optionalNumber(const char* key)
{
    const QJsonValue value = optional(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isDouble())
        mistyped(key);
    return value.toDouble();
}

qint64 StrictJsonReader::integer(const char* key, qint64 min, qint64 max)
{
    const auto value = integerOf(required(key), min, max);
    if (!value)
        mistyped(key);
    return value.value_or(0);
}

std::optional<qint64> StrictJsonReader::optionalInteger(const char* key, qint64 min, qint64 max)
{
    const QJsonValue value = optional(key);
    if (value.isUndefined())
        return std::nullopt;
    const auto integer = integerOf(value, min, max);
    if (!integer)
        mistyped(key);
    return integer.value_or(0);
}

bool StrictJsonReader::boolean(const char* key)
{
    const QJsonValue value = required(key);
    if (!value.isBool())
        mistyped(key);
    return value.toBool();
}

bool StrictJsonReader::booleanOr(const char* key, bool fallback)
{
    const QJsonValue value = optional(key);
    if (value.isUndefined())
        return fallback;
    if (!value.isBool())
        mistyped(key);
    return value.toBool();
}

QDateTime StrictJsonReader::date(const char* key)
{
    const QJsonValue value = required(key);
    const auto date = value.isString() ? IsoDate::parse(value.toString()) : std::nullopt;
    if (!date && !value.isUndefined())
        failWith(QStringLiteral("\"%1\" is not a UTC date of the form 2025-03-01T17:42:05Z").arg(QLatin1String(key)));
    return date.value_or(QDateTime());
}

std::optional<QDateTime> StrictJsonReader::optionalDate(const char* key)
{
    if (optional(key).isUndefined())
        return std::nullopt;
    return date(key);
}

QUuid StrictJsonReader::uuid(const char* key)
{
    const QString text = string(key);
    const auto id = parseUuidText(text);
    if (!id)
        mistyped(key);
    return id.value_or(QUuid());
}

QJsonArray StrictJsonReader::array(const char* key)
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        mistyped(key);
    return value.toArray();
}

QJsonObject StrictJsonReader::object(const char* key)
{
    const QJsonValue value = required(key);
    if (!value.isObject())
        mistyped(key);
    return value.toObject();
}

std::optional<QJsonObject> StrictJsonReader::optionalObject(const char* key)
{
    if (optional(key).isUndefined())
        return std::nullopt;
    return object(key);
}

QStringList StrictJsonReader::stringArray(const char* key)
{
    QStringList list;
    const QJsonArray elements = array(key);
    list.reserve(elements.size());
    for (const QJsonValue& element : elements) {
        if (!element.isString())
            mistyped(key);
        list.append(element.toString());
    }
    return list;
}

QMap<QString, QString> StrictJsonReader::stringMap(const char* key)
{
    QMap<QString, QString> map;
    const QJsonObject members = object(key);
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (!it.value().isString())
            mistyped(key);
        map.insert(map.cend(), it.key(), it.value().toString());  // members come sorted
    }
    return map;
}

std::optional<QMap<QString, QString>> StrictJsonReader::optionalStringMap(const char* key)
{
    if (optional(key).isUndefined())
        return std::nullopt;
    return stringMap(key);
}

QMap<QString, qint64> StrictJsonReader::integerMap(const char* key)
{
    QMap<QString, qint64> map;
    const QJsonObject members = object(key);
    for (auto it = members.begin(); it != members.end(); ++it) {
        const auto value = integerOf(it.value());
        if (!value)
            mistyped(key);
        map.insert(map.cend(), it.key(), value.value_or(0));
    }
    return map;
}

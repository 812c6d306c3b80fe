#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <limits>
#include <optional>

// Reads typed fields out of one JSON object. A required key must be present
// with its type; an optional one may also be absent or null. The first failure
// is kept (ok() turns false, error() names the key) and later reads return
// defaults, so a caller reads all fields and checks once.
class StrictJsonReader {
public:
    static constexpr qint64 int32Min = std::numeric_limits<qint32>::min();
    static constexpr qint64 int32Max = std::numeric_limits<qint32>::max();

    explicit StrictJsonReader(QJsonObject object);

    bool ok() const { return error_.isEmpty(); }
    // "the key "x" is missing", "the value of "x" has the wrong type", ...; empty while ok.
    const QString& error() const { return error_; }

    QString string(const char* key);
    std::optional<QString> optionalString(const char* key);
    double number(const char* key);
    std::optional<double> optionalNumber(const char* key);
    // A whole number inside [min, max].
    qint64 integer(const char* key, qint64 min = std::numeric_limits<qint64>::min(),
                   qint64 max = std::numeric_limits<qint64>::max());
    std::optional<qint64> optionalInteger(const char* key, qint64 min = std::numeric_limits<qint64>::min(),
                                          qint64 max = std::numeric_limits<qint64>::max());
    bool boolean(const char* key);
    bool booleanOr(const char* key, bool fallback);
    QDateTime date(const char* key);  // the IsoDate form
    std::optional<QDateTime> optionalDate(const char* key);
    QUuid uuid(const char* key);      // the canonical text form, either case
    QJsonArray array(const char* key);
    QJsonObject object(const char* key);
    std::optional<QJsonObject> optionalObject(const char* key);
    QStringList stringArray(const char* key);
    QMap<QString, QString> stringMap(const char* key);
    std::optional<QMap<QString, QString>> optionalStringMap(const char* key);
    QMap<QString, qint64> integerMap(const char* key);
    // The raw value; null reads as undefined (absent).
    QJsonValue optional(const char* key) const;

    // Marks a value the caller found unusable (an unknown enumeration text, ...).
    void mistyped(const char* key);

    static std::optional<qint64> integerOf(const QJsonValue& value, qint64 min = std::numeric_limits<qint64>::min(),
                                           qint64 max = std::numeric_limits<qint64>::max());

private:
    QJsonValue required(const char* key);
    void failWith(const QString& message);

    QJsonObject object_;
    QString error_;
};

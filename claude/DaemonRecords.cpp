#include "claude/DaemonRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

// Reads typed fields out of one object and remembers whether any failed.
class Reader {
public:
    explicit Reader(const QJsonObject& object)
        : object_(object)
    {
    }
    bool ok() const { return ok_; }

    QString string(const char* key)
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (!v.isString())
            ok_ = false;
        return v.toString();
    }
    std::optional<QString> optionalString(const char* key)
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (isAbsent(v))
            return std::nullopt;
        if (!v.isString())
            ok_ = false;
        return v.toString();
    }
    double number(const char* key)
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (!v.isDouble())
            ok_ = false;
        return v.toDouble();
    }
    qint64 integer(const char* key, qint64 min = std::numeric_limits<qint64>::min(),
                   qint64 max = std::numeric_limits<qint64>::max())
    {
        const auto value = integerOf(object_.value(QLatin1String(key)), min, max);
        if (!value)
            ok_ = false;
        return value.value_or(0);
    }
    std::optional<qint64> optionalInteger(const char* key, qint64 min = std::numeric_limits<qint64>::min(),
                                          qint64 max = std::numeric_limits<qint64>::max())
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (isAbsent(v))
            return std::nullopt;
        const auto value = integerOf(v, min, max);
        if (!value)
            ok_ = false;
        return value;
    }
    QDateTime date(const char* key)
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        const auto parsed = v.isString() ? DaemonDates::parse(v.toString()) : std::nullopt;
        if (!parsed)
            ok_ = false;
        return parsed.value_or(QDateTime());
    }
    std::optional<QDateTime> optionalDate(const char* key)
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (isAbsent(v))
            return std::nullopt;
        return date(key);
    }
    QJsonObject object(const char* key)
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (!v.isObject())
            ok_ = false;
        return v.toObject();
    }
    std::optional<QJsonObject> optionalObject(const char* key)
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (isAbsent(v))
            return std::nullopt;
        return object(key);
    }
    QStringList stringArray(const char* key)
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        QStringList list;
        if (!v.isArray()) {
            ok_ = false;
            return list;
        }
        for (const QJsonValue& element : v.toArray()) {
            if (!element.isString())
                ok_ = false;
            list.append(element.toString());
        }
        return list;
    }
    // Checks that every value of an object has the given shape.
    QMap<QString, QString> stringMap(const QJsonObject& object)
    {
        QMap<QString, QString> map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString())
                ok_ = false;
            map.insert(it.key(), it.value().toString());
        }
        return map;
    }
    QMap<QString, qint64> integerMap(const QJsonObject& object)
    {
        QMap<QString, qint64> map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const auto value = integerOf(it.value(), std::numeric_limits<qint64>::min(),
                                         std::numeric_limits<qint64>::max());
            if (!value)
                ok_ = false;
            map.insert(it.key(), value.value_or(0));
        }
        return map;
    }

private:
    static bool isAbsent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }
    static std::optional<qint64> integerOf(const QJsonValue& v, qint64 min, qint64 max)
    {
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        // 2^63 itself is out of range; doubles at the limits round outward.
        if (!std::isfinite(d) || d != std::trunc(d) || d < static_cast<double>(min)
            || d >= static_cast<double>(max) + 1.0)
            return std::nullopt;
        return static_cast<qint64>(d);
    }

    QJsonObject object_;
    bool ok_ = true;
};

constexpr qint64 int32Min = std::numeric_limits<qint32>::min();
constexpr qint64 int32Max = std::numeric_limits<qint32>::max();

} // namespace

namespace DaemonDates {

std::optional<QDateTime> parse(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

QString format(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QString secondsSince1970(const QDateTime& time)
{
    const double seconds = static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0;
    if (seconds == std::trunc(seconds))
        return QString::number(static_cast<qint64>(seconds)) + QStringLiteral(".0");
    return QString::number(seconds, 'g', 17);
}

} // namespace DaemonDates

std::optional<SocketMessage> SocketMessage::decode(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    Reader reader(document.object());
    SocketMessage message{reader.string("type"), reader.string("payload")};
    if (!reader.ok())
        return std::nullopt;
    return message;
}

QByteArray SocketMessage::encode() const
{
    return QJsonDocument(QJsonObject{{"type", type}, {"payload", payload}}).toJson(QJsonDocument::Compact);
}

std::optional<DaemonStatusInfo> DaemonStatusInfo::decode(const QJsonObject& object)
{
    Reader r(object);
    DaemonStatusInfo info;
    info.status = r.string("status");
    info.uptimeSeconds = r.number("uptimeSeconds");
    info.pid = static_cast<qint32>(r.integer("pid", int32Min, int32Max));
    info.activeSessions = r.integer("activeSessions");
    info.maxSessions = r.integer("maxSessions");
    info.version = r.string("version");
    info.timestamp = r.date("timestamp");
    if (!r.ok())
        return std::nullopt;
    return info;
}

QJsonObject DaemonStatusInfo::toJson() const
{
    return {{"status", status},
            {"uptimeSeconds", uptimeSeconds},
            {"pid", pid},
            {"activeSessions", activeSessions},
            {"maxSessions", maxSessions},
            {"version", version},
            {"timestamp", DaemonDates::format(timestamp)}};
}

std::optional<ClaudeSessionInfo> ClaudeSessionInfo::decode(const QJsonObject& object)
{
    Reader r(object);
    ClaudeSessionInfo info;
    info.id = r.string("id");
    info.prompt = r.string("prompt");
    info.repoPath = r.string("repoPath");
    info.source = r.string("source");
    info.status = r.string("status");
    info.startedAt = r.date("startedAt");
    info.completedAt = r.optionalDate("completedAt");
    info.toolUsage = r.integerMap(r.object("toolUsage"));
    if (const auto pid = r.optionalInteger("pid", int32Min, int32Max))
        info.pid = static_cast<qint32>(*pid);
    info.disabledTools = r.stringArray("disabledTools");
    if (!r.ok())
        return std::nullopt;
    return info;
}

QJsonObject ClaudeSessionInfo::toJson() const
{
    QJsonObject usage;
    for (auto it = toolUsage.begin(); it != toolUsage.end(); ++it)
        usage.insert(it.key(), it.value());
    QJsonObject object{{"id", id},
                       {"prompt", prompt},
                       {"repoPath", repoPath},
                       {"source", source},
                       {"status", status},
                       {"startedAt", DaemonDates::format(startedAt)},
                       {"toolUsage", usage},
                       {"disabledTools", QJsonArray::fromStringList(disabledTools)}};
    if (completedAt)
        object.insert("completedAt", DaemonDates::format(*completedAt));
    if (pid)
        object.insert("pid", *pid);
    return object;
}

std::optional<LogEntryInfo> LogEntryInfo::decode(const QJsonObject& object)
{
    Reader r(object);
    LogEntryInfo info;
    info.timestamp = r.date("timestamp");
    info.level = r.string("level");
    info.sessionId = r.optionalString("sessionId");
    info.message = r.string("message");
    if (const auto metadata = r.optionalObject("metadata"))
        info.metadata = r.stringMap(*metadata);
    if (!r.ok())
        return std::nullopt;
    return info;
}

QString LogEntryInfo::identity() const
{
    return DaemonDates::secondsSince1970(timestamp) + QLatin1Char('-') + message.left(20);
}

std::optional<ToolUseEventInfo> ToolUseEventInfo::decode(const QJsonObject& object)
{
    Reader r(object);
    ToolUseEventInfo info;
    info.toolName = r.string("toolName");
    info.input = r.optionalObject("input");
    if (info.input)
        r.stringMap(*info.input);
    info.timestamp = r.date("timestamp");
    info.outputSummary = r.optionalString("outputSummary");
    info.durationMs = r.optionalInteger("durationMs");
    if (!r.ok())
        return std::nullopt;
    return info;
}

QString ToolUseEventInfo::identity() const
{
    return DaemonDates::secondsSince1970(timestamp) + QLatin1Char('-') + toolName;
}

#include "workspaces/WorkspaceCodec.h"

#include "settings/QuickAction.h"  // uuidText
#include "workspaces/JsonPrettyWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace WorkspaceCodec {

namespace {

// Thrown inside encode/decode only; carries the message for the caller.
struct CodecFailure {
    QString message;
};

[[noreturn]] void fail(const QString& message)
{
    throw CodecFailure{message};
}

// ---- writing ----

QJsonValue dateValue(const QDateTime& date, const QString& where)
{
    const QString text = formatDate(date);
    if (text.isEmpty())
        fail(where + QStringLiteral(": the date cannot be written"));
    return text;
}

void putFrame(QJsonObject& object, const QRectF& frame)
{
    object.insert(QStringLiteral("frameX"), frame.x());
    object.insert(QStringLiteral("frameY"), frame.y());
    object.insert(QStringLiteral("frameWidth"), frame.width());
    object.insert(QStringLiteral("frameHeight"), frame.height());
}

QJsonObject monitorObject(const MonitorInfo& monitor)
{
    QJsonObject object{
        {QStringLiteral("id"), uuidText(monitor.id)},
        {QStringLiteral("index"), monitor.index},
        {QStringLiteral("isPrimary"), monitor.isPrimary},
        {QStringLiteral("scaleFactor"), monitor.scaleFactor},
        {QStringLiteral("name"), monitor.name},
        {QStringLiteral("resolutionWidth"), monitor.resolution.width()},
        {QStringLiteral("resolutionHeight"), monitor.resolution.height()},
    };
    putFrame(object, monitor.frame);
    return object;
}

QJsonObject contextObject(const AppContext& context)
{
    QJsonObject data;
    for (auto it = context.data.constBegin(); it != context.data.constEnd(); ++it)
        data.insert(it.key(), it.value());
    QJsonObject object{
        {QStringLiteral("type"), rawValue(context.type)},
        {QStringLiteral("data"), data},
        {QStringLiteral("detectionQuality"), context.detectionQuality},
    };
    if (context.detectionMethod)
        object.insert(QStringLiteral("detectionMethod"), *context.detectionMethod);
    return object;
}

QJsonObject windowObject(const WindowInfo& window, const QString& where)
{
    QJsonObject object{
        {QStringLiteral("id"), uuidText(window.id)},
        {QStringLiteral("appName"), window.appName},
        {QStringLiteral("windowTitle"), window.windowTitle},
        {QStringLiteral("screen"), window.screen},
        {QStringLiteral("isMainWindow"), window.isMainWindow},
        {QStringLiteral("timestamp"), dateValue(window.timestamp, where)},
        {QStringLiteral("wasOnScreen"), window.wasOnScreen},
    };
    putFrame(object, window.frame);
    if (window.bundleIdentifier)
        object.insert(QStringLiteral("bundleIdentifier"), *window.bundleIdentifier);
    if (window.spaceId)
        object.insert(QStringLiteral("spaceId"), *window.spaceId);
    if (window.spaceDetectionMethod)
        object.insert(QStringLiteral("spaceDetectionMethod"), *window.spaceDetectionMethod);
    if (window.spaceDetectionConfidence)
        object.insert(QStringLiteral("spaceDetectionConfidence"), *window.spaceDetectionConfidence);
    if (window.context)
        object.insert(QStringLiteral("context"), contextObject(*window.context));
    return object;
}

QJsonObject workspaceObject(const WorkspaceConfiguration& workspace, const QString& where)
{
    QJsonArray windows;
    for (qsizetype i = 0; i < workspace.windows.size(); ++i)
        windows.append(windowObject(workspace.windows.at(i), where + QStringLiteral(", window %1").arg(i)));
    QJsonArray monitors;
    for (const MonitorInfo& monitor : workspace.monitors)
        monitors.append(monitorObject(monitor));
    QJsonObject object{
        {QStringLiteral("id"), uuidText(workspace.id)},
        {QStringLiteral("name"), workspace.name},
        {QStringLiteral("createdAt"), dateValue(workspace.createdAt, where)},
        {QStringLiteral("windows"), windows},
        {QStringLiteral("monitors"), monitors},
        {QStringLiteral("tags"), QJsonArray::fromStringList(workspace.tags)},
    };
    if (workspace.lastUsed)
        object.insert(QStringLiteral("lastUsed"), dateValue(*workspace.lastUsed, where));
    if (workspace.notes)
        object.insert(QStringLiteral("notes"), *workspace.notes);
    return object;
}

// ---- reading ----

bool isCanonicalUuid(const QString& text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphenSlot = i == 8 || i == 13 || i == 18 || i == 23;
        const char16_t u = text.at(i).unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (hyphenSlot ? u != u'-' : !hex)
            return false;
    }
    return true;
}

// Reads the keys of one JSON object; every accessor fails the decode on a
// missing (required) or mistyped key, naming where it happened.
class ObjectReader {
public:
    ObjectReader(const QJsonValue& value, QString where)
        : where_(std::move(where))
    {
        if (!value.isObject())
            fail(where_ + QStringLiteral(" is not an object"));
        object_ = value.toObject();
    }

    QString string(const char* key) const { return stringValue(required(key), key); }
    std::optional<QString> optionalString(const char* key) const
    {
        const QJsonValue value = optional(key);
        return value.isUndefined() ? std::nullopt : std::optional(stringValue(value, key));
    }

    double number(const char* key) const { return numberValue(required(key), key); }
    std::optional<double> optionalNumber(const char* key) const
    {
        const QJsonValue value = optional(key);
        return value.isUndefined() ? std::nullopt : std::optional(numberValue(value, key));
    }

    qint64 integer(const char* key) const { return integerValue(required(key), key); }
    std::optional<qint64> optionalInteger(const char* key) const
    {
        const QJsonValue value = optional(key);
        return value.isUndefined() ? std::nullopt : std::optional(integerValue(value, key));
    }

    bool boolean(const char* key) const { return booleanValue(required(key), key); }
    bool booleanOr(const char* key, bool fallback) const
    {
        const QJsonValue value = optional(key);
        return value.isUndefined() ? fallback : booleanValue(value, key);
    }

    QDateTime date(const char* key) const { return dateValue(required(key), key); }
    std::optional<QDateTime> optionalDate(const char* key) const
    {
        const QJsonValue value = optional(key);
        return value.isUndefined() ? std::nullopt : std::optional(dateValue(value, key));
    }

    QUuid uuid(const char* key) const
    {
        const QString text = string(key);
        if (!isCanonicalUuid(text))
            mistyped(key);
        return QUuid::fromString(text);
    }

    QJsonArray array(const char* key) const
    {
        const QJsonValue value = required(key);
        if (!value.isArray())
            mistyped(key);
        return value.toArray();
    }

    QJsonObject object(const char* key) const
    {
        const QJsonValue value = required(key);
        if (!value.isObject())
            mistyped(key);
        return value.toObject();
    }

    QJsonValue optional(const char* key) const
    {
        const QJsonValue value = object_.value(QLatin1String(key));
        // An explicit null reads as an absent optional value.
        return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
    }

    [[noreturn]] void mistyped(const char* key) const
    {
        fail(where_ + QStringLiteral(": the value of \"%1\" has the wrong type").arg(QLatin1String(key)));
    }

    const QString& where() const { return where_; }

private:
    QJsonValue required(const char* key) const
    {
        const QJsonValue value = object_.value(QLatin1String(key));
        if (value.isUndefined())
            fail(where_ + QStringLiteral(": the key \"%1\" is missing").arg(QLatin1String(key)));
        return value;
    }

    QString stringValue(const QJsonValue& value, const char* key) const
    {
        if (!value.isString())
            mistyped(key);
        return value.toString();
    }

    double numberValue(const QJsonValue& value, const char* key) const
    {
        if (!value.isDouble())
            mistyped(key);
        return value.toDouble();
    }

    qint64 integerValue(const QJsonValue& value, const char* key) const
    {
        if (!value.isDouble())
            mistyped(key);
        // toInteger gives the fallback for fractions and out-of-range values;
        // two different fallbacks tell a real value from a refusal.
        const qint64 a = value.toInteger(std::numeric_limits<qint64>::min());
        if (a == std::numeric_limits<qint64>::min() && value.toInteger(0) == 0)
            mistyped(key);
        return a;
    }

    bool booleanValue(const QJsonValue& value, const char* key) const
    {
        if (!value.isBool())
            mistyped(key);
        return value.toBool();
    }

    QDateTime dateValue(const QJsonValue& value, const char* key) const
    {
        const QDateTime date = parseDate(stringValue(value, key));
        if (!date.isValid())
            fail(where_ + QStringLiteral(": \"%1\" is not a UTC date of the form 2025-03-01T17:42:05Z")
                              .arg(QLatin1String(key)));
        return date;
    }

    QString where_;
    QJsonObject object_;
};

QRectF readFrame(const ObjectReader& reader)
{
    return QRectF(reader.number("frameX"), reader.number("frameY"), reader.number("frameWidth"),
                  reader.number("frameHeight"));
}

MonitorInfo readMonitor(const QJsonValue& value, const QString& where)
{
    const ObjectReader reader(value, where);
    MonitorInfo monitor;
    monitor.id = reader.uuid("id");
    monitor.index = reader.integer("index");
    monitor.isPrimary = reader.boolean("isPrimary");
    monitor.scaleFactor = reader.number("scaleFactor");
    monitor.name = reader.string("name");
    monitor.frame = readFrame(reader);
    monitor.resolution = QSizeF(reader.number("resolutionWidth"), reader.number("resolutionHeight"));
    return monitor;
}

AppContext readContext(const QJsonValue& value, const QString& where)
{
    const ObjectReader reader(value, where);
    AppContext context;
    const QString type = reader.string("type");
    const auto known = fromRawValue<ContextType>(type);
    if (!known)
        reader.mistyped("type");
    context.type = *known;
    const QJsonObject data = reader.object("data");
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (!it.value().isString())
            reader.mistyped("data");
        context.data.insert(it.key(), it.value().toString());
    }
    context.detectionMethod = reader.optionalString("detectionMethod");
    context.detectionQuality = reader.number("detectionQuality");
    return context;
}

WindowInfo readWindow(const QJsonValue& value, const QString& where)
{
    const ObjectReader reader(value, where);
    WindowInfo window;
    window.id = reader.uuid("id");
    window.appName = reader.string("appName");
    window.bundleIdentifier = reader.optionalString("bundleIdentifier");
    window.windowTitle = reader.string("windowTitle");
    window.screen = reader.integer("screen");
    window.isMainWindow = reader.boolean("isMainWindow");
    window.timestamp = reader.date("timestamp");
    window.frame = readFrame(reader);
    window.spaceId = reader.optionalInteger("spaceId");
    window.spaceDetectionMethod = reader.optionalString("spaceDetectionMethod");
    window.spaceDetectionConfidence = reader.optionalNumber("spaceDetectionConfidence");
    window.wasOnScreen = reader.booleanOr("wasOnScreen", true);
    const QJsonValue context = reader.optional("context");
    if (!context.isUndefined())
        window.context = readContext(context, where + QStringLiteral(", context"));
    return window;
}

WorkspaceConfiguration readWorkspace(const QJsonValue& value, const QString& where)
{
    const ObjectReader reader(value, where);
    WorkspaceConfiguration workspace;
    workspace.id = reader.uuid("id");
    workspace.name = reader.string("name");
    workspace.createdAt = reader.date("createdAt");
    workspace.lastUsed = reader.optionalDate("lastUsed");
    const QJsonArray windows = reader.array("windows");
    workspace.windows.reserve(windows.size());
    for (qsizetype i = 0; i < windows.size(); ++i)
        workspace.windows.append(readWindow(windows.at(i), where + QStringLiteral(", window %1").arg(i)));
    const QJsonArray monitors = reader.array("monitors");
    workspace.monitors.reserve(monitors.size());
    for (qsizetype i = 0; i < monitors.size(); ++i)
        workspace.monitors.append(readMonitor(monitors.at(i), where + QStringLiteral(", monitor %1").arg(i)));
    for (const QJsonValue& tag : reader.array("tags")) {
        if (!tag.isString())
            reader.mistyped("tags");
        workspace.tags.append(tag.toString());
    }
    workspace.notes = reader.optionalString("notes");
    return workspace;
}

int digits(const QString& text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

QString formatDate(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    const QDateTime utc = date.toUTC();
    const int year = utc.date().year();
    if (year < 1 || year > 9999)
        return {};
    const QTime time = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", year, utc.date().month(), utc.date().day(),
                             time.hour(), time.minute(), time.second());
}

QDateTime parseDate(const QString& text)
{
    // yyyy-MM-ddTHH:mm:ssZ, nothing more and nothing less
    if (text.size() != 20 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u'T'
        || text.at(13) != u':' || text.at(16) != u':' || text.at(19) != u'Z')
        return {};
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

std::optional<QByteArray> encode(const WorkspaceList& workspaces, QString* error)
{
    try {
        QJsonArray array;
        for (qsizetype i = 0; i < workspaces.size(); ++i)
            array.append(workspaceObject(workspaces.at(i), QStringLiteral("workspace %1").arg(i)));
        return JsonPrettyWriter::write(array, error);
    } catch (const CodecFailure& failure) {
        if (error)
            *error = failure.message;
        return std::nullopt;
    }
}

std::optional<WorkspaceList> decode(const QByteArray& json, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("The file is not valid JSON (%1 at offset %2)")
                         .arg(parseError.errorString())
                         .arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isArray()) {
        if (error)
            *error = QStringLiteral("The file does not hold a JSON array");
        return std::nullopt;
    }
    try {
        const QJsonArray array = document.array();
        WorkspaceList workspaces;
        workspaces.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            workspaces.append(readWorkspace(array.at(i), QStringLiteral("workspace %1").arg(i)));
        return workspaces;
    } catch (const CodecFailure& failure) {
        if (error)
            *error = failure.message;
        return std::nullopt;
    }
}

} // namespace WorkspaceCodec

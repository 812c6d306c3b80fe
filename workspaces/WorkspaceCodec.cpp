#include "workspaces/WorkspaceCodec.h"

#include "settings/QuickAction.h"  // uuidText
#include "workspaces/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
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

// Where a value sits in the file, for messages; built only on failure.
struct Place {
    qsizetype workspace = 0;
    qsizetype window = -1;
    qsizetype monitor = -1;
    bool context = false;

    QString text() const
    {
        QString where = QStringLiteral("workspace %1").arg(workspace);
        if (window >= 0)
            where += QStringLiteral(", window %1").arg(window);
        if (monitor >= 0)
            where += QStringLiteral(", monitor %1").arg(monitor);
        if (context)
            where += QStringLiteral(", context");
        return where;
    }
};

// ---- writing ----
// Keys are written in sorted order; the writer checks it.

void writeDate(JsonWriter& writer, const char* key, const QDateTime& date, Place place)
{
    const QString text = formatDate(date);
    if (text.isEmpty())
        fail(place.text() + QStringLiteral(": \"%1\" is not a date the file can hold").arg(QLatin1String(key)));
    writer.member(key, text);
}

void writeFrame(JsonWriter& writer, const QRectF& frame)
{
    writer.member("frameHeight", frame.height());
    writer.member("frameWidth", frame.width());
    writer.member("frameX", frame.x());
    writer.member("frameY", frame.y());
}

void writeMonitor(JsonWriter& writer, const MonitorInfo& monitor)
{
    writer.beginObject();
    writeFrame(writer, monitor.frame);
    writer.member("id", uuidText(monitor.id));
    writer.member("index", monitor.index);
    writer.member("isPrimary", monitor.isPrimary);
    writer.member("name", monitor.name);
    writer.member("resolutionHeight", monitor.resolution.height());
    writer.member("resolutionWidth", monitor.resolution.width());
    writer.member("scaleFactor", monitor.scaleFactor);
    writer.endObject();
}

void writeContext(JsonWriter& writer, const AppContext& context)
{
    writer.beginObject();
    writer.key("data");
    writer.beginObject();
    QStringList keys = context.data.keys();
    std::sort(keys.begin(), keys.end(), JsonWriter::keyLess);
    for (const QString& key : std::as_const(keys)) {
        writer.key(key);
        writer.value(context.data.value(key));
    }
    writer.endObject();
    if (context.detectionMethod)
        writer.member("detectionMethod", *context.detectionMethod);
    writer.member("detectionQuality", context.detectionQuality);
    writer.member("type", rawValue(context.type));
    writer.endObject();
}

void writeWindow(JsonWriter& writer, const WindowInfo& window, Place place)
{
    writer.beginObject();
    writer.member("appName", window.appName);
    if (window.bundleIdentifier)
        writer.member("bundleIdentifier", *window.bundleIdentifier);
    if (window.context) {
        writer.key("context");
        writeContext(writer, *window.context);
    }
    writeFrame(writer, window.frame);
    writer.member("id", uuidText(window.id));
    writer.member("isMainWindow", window.isMainWindow);
    writer.member("screen", window.screen);
    if (window.spaceDetectionConfidence)
        writer.member("spaceDetectionConfidence", *window.spaceDetectionConfidence);
    if (window.spaceDetectionMethod)
        writer.member("spaceDetectionMethod", *window.spaceDetectionMethod);
    if (window.spaceId)
        writer.member("spaceId", *window.spaceId);
    writeDate(writer, "timestamp", window.timestamp, place);
    writer.member("wasOnScreen", window.wasOnScreen);
    writer.member("windowTitle", window.windowTitle);
    writer.endObject();
}

void writeWorkspace(JsonWriter& writer, const WorkspaceConfiguration& workspace, qsizetype index)
{
    writer.beginObject();
    writeDate(writer, "createdAt", workspace.createdAt, Place{index});
    writer.member("id", uuidText(workspace.id));
    if (workspace.lastUsed)
        writeDate(writer, "lastUsed", *workspace.lastUsed, Place{index});
    writer.key("monitors");
    writer.beginArray();
    for (const MonitorInfo& monitor : workspace.monitors)
        writeMonitor(writer, monitor);
    writer.endArray();
    writer.member("name", workspace.name);
    if (workspace.notes)
        writer.member("notes", *workspace.notes);
    writer.key("tags");
    writer.beginArray();
    for (const QString& tag : workspace.tags)
        writer.value(tag);
    writer.endArray();
    writer.key("windows");
    writer.beginArray();
    for (qsizetype i = 0; i < workspace.windows.size(); ++i)
        writeWindow(writer, workspace.windows.at(i), Place{index, i});
    writer.endArray();
    writer.endObject();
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
    ObjectReader(const QJsonValue& value, Place place)
        : place_(place)
    {
        if (!value.isObject())
            fail(place_.text() + QStringLiteral(" is not an object"));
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
        fail(place_.text() + QStringLiteral(": the value of \"%1\" has the wrong type").arg(QLatin1String(key)));
    }

private:
    QJsonValue required(const char* key) const
    {
        const QJsonValue value = object_.value(QLatin1String(key));
        if (value.isUndefined())
            fail(place_.text() + QStringLiteral(": the key \"%1\" is missing").arg(QLatin1String(key)));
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
            fail(place_.text() + QStringLiteral(": \"%1\" is not a UTC date of the form 2025-03-01T17:42:05Z")
                              .arg(QLatin1String(key)));
        return date;
    }

    Place place_;
    QJsonObject object_;
};

QRectF readFrame(const ObjectReader& reader)
{
    return QRectF(reader.number("frameX"), reader.number("frameY"), reader.number("frameWidth"),
                  reader.number("frameHeight"));
}

MonitorInfo readMonitor(const QJsonValue& value, Place place)
{
    const ObjectReader reader(value, place);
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

AppContext readContext(const QJsonValue& value, Place place)
{
    const ObjectReader reader(value, place);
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

WindowInfo readWindow(const QJsonValue& value, Place place)
{
    const ObjectReader reader(value, place);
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
        window.context = readContext(context, Place{place.workspace, place.window, -1, true});
    return window;
}

WorkspaceConfiguration readWorkspace(const QJsonValue& value, Place place)
{
    const ObjectReader reader(value, place);
    WorkspaceConfiguration workspace;
    workspace.id = reader.uuid("id");
    workspace.name = reader.string("name");
    workspace.createdAt = reader.date("createdAt");
    workspace.lastUsed = reader.optionalDate("lastUsed");
    const QJsonArray windows = reader.array("windows");
    workspace.windows.reserve(windows.size());
    for (qsizetype i = 0; i < windows.size(); ++i)
        workspace.windows.append(readWindow(windows.at(i), Place{place.workspace, i}));
    const QJsonArray monitors = reader.array("monitors");
    workspace.monitors.reserve(monitors.size());
    for (qsizetype i = 0; i < monitors.size(); ++i)
        workspace.monitors.append(readMonitor(monitors.at(i), Place{place.workspace, -1, i}));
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
        JsonWriter writer;
        writer.beginArray();
        for (qsizetype i = 0; i < workspaces.size(); ++i)
            writeWorkspace(writer, workspaces.at(i), i);
        writer.endArray();
        if (writer.failed())
            fail(writer.error());
        return writer.finish();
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
            workspaces.append(readWorkspace(array.at(i), Place{i}));
        return workspaces;
    } catch (const CodecFailure& failure) {
        if (error)
            *error = failure.message;
        return std::nullopt;
    }
}

} // namespace WorkspaceCodec

#include "workspaces/WorkspaceCodec.h"

#include "common/IsoDate.h"
#include "common/StrictJsonReader.h"
#include "common/UuidText.h"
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
    const QString text = IsoDate::format(date);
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

// The strict reader for one object of the file; its first failure ends the
// decode with the place in the message.
class ObjectReader : public StrictJsonReader {
public:
    ObjectReader(const QJsonValue& value, Place place)
        : StrictJsonReader(value.toObject())
        , place_(place)
    {
        if (!value.isObject())
            fail(place_.text() + QStringLiteral(" is not an object"));
    }

    // Ends the decode when a read so far failed.
    void check() const
    {
        if (!ok())
            fail(place_.text() + QStringLiteral(": ") + error());
    }

private:
    Place place_;
};

QRectF readFrame(ObjectReader& reader)
{
    return QRectF(reader.number("frameX"), reader.number("frameY"), reader.number("frameWidth"),
                  reader.number("frameHeight"));
}

MonitorInfo readMonitor(const QJsonValue& value, Place place)
{
    ObjectReader reader(value, place);
    MonitorInfo monitor;
    monitor.id = reader.uuid("id");
    monitor.index = reader.integer("index");
    monitor.isPrimary = reader.boolean("isPrimary");
    monitor.scaleFactor = reader.number("scaleFactor");
    monitor.name = reader.string("name");
    monitor.frame = readFrame(reader);
    monitor.resolution = QSizeF(reader.number("resolutionWidth"), reader.number("resolutionHeight"));
    reader.check();
    return monitor;
}

AppContext readContext(const QJsonValue& value, Place place)
{
    ObjectReader reader(value, place);
    AppContext context;
    const auto known = fromRawValue<ContextType>(reader.string("type"));
    if (!known)
        reader.mistyped("type");
    context.type = known.value_or(ContextType{});
    context.data = reader.stringMap("data");
    context.detectionMethod = reader.optionalString("detectionMethod");
    context.detectionQuality = reader.number("detectionQuality");
    reader.check();
    return context;
}

WindowInfo readWindow(const QJsonValue& value, Place place)
{
    ObjectReader reader(value, place);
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
    reader.check();
    const QJsonValue context = reader.optional("context");
    if (!context.isUndefined())
        window.context = readContext(context, Place{place.workspace, place.window, -1, true});
    return window;
}

WorkspaceConfiguration readWorkspace(const QJsonValue& value, Place place)
{
    ObjectReader reader(value, place);
    WorkspaceConfiguration workspace;
    workspace.id = reader.uuid("id");
    workspace.name = reader.string("name");
    workspace.createdAt = reader.date("createdAt");
    workspace.lastUsed = reader.optionalDate("lastUsed");
    const QJsonArray windows = reader.array("windows");
    reader.check();
    workspace.windows.reserve(windows.size());
    for (qsizetype i = 0; i < windows.size(); ++i)
        workspace.windows.append(readWindow(windows.at(i), Place{place.workspace, i}));
    const QJsonArray monitors = reader.array("monitors");
    reader.check();
    workspace.monitors.reserve(monitors.size());
    for (qsizetype i = 0; i < monitors.size(); ++i)
        workspace.monitors.append(readMonitor(monitors.at(i), Place{place.workspace, -1, i}));
    workspace.tags = reader.stringArray("tags");
    workspace.notes = reader.optionalString("notes");
    reader.check();
    return workspace;
}

} // namespace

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

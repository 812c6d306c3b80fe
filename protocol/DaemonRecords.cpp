#include "protocol/DaemonRecords.h"

#include "common/IsoDate.h"
#include "common/StrictJsonReader.h"
#include "common/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

namespace {

std::optional<QString> textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

std::optional<QJsonObject> parseJsonObject(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QByteArray compactJson(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QString secondsSince1970Text(const QDateTime& time)
{
    const double seconds = static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0;
    if (seconds == std::trunc(seconds))
        return QString::number(static_cast<qint64>(seconds)) + QStringLiteral(".0");
    return QString::number(seconds, 'g', 17);
}

std::optional<SocketMessage> SocketMessage::decode(const QByteArray& line)
{
    const auto object = parseJsonObject(line);
    if (!object)
        return std::nullopt;
    StrictJsonReader reader(*object);
    SocketMessage message{reader.string("type"), reader.string("payload")};
    if (!reader.ok())
        return std::nullopt;
    return message;
}

QByteArray SocketMessage::encode() const { return compactJson({{"type", type}, {"payload", payload}}); }

DaemonCommand DaemonCommand::make(const QString& type, const QMap<QString, QString>& parameters, const QDateTime& now)
{
    DaemonCommand command;
    command.id = uuidText(QUuid::createUuid());
    command.type = type;
    command.timestamp = now;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        command.parameters.insert(it.key(), it.value());
    return command;
}

QByteArray DaemonCommand::encode() const
{
    return compactJson({{"id", id},
                        {"type", type},
                        {"timestamp", IsoDate::format(timestamp)},
                        {"source", source},
                        {"parameters", parameters}});
}

std::optional<DaemonCommand> DaemonCommand::decode(const QByteArray& json)
{
    const auto object = parseJsonObject(json);
    if (!object)
        return std::nullopt;
    const QJsonValue type = object->value(QLatin1String("type"));
    const QJsonValue parameters = object->value(QLatin1String("parameters"));
    if (!type.isString() || !(parameters.isObject() || parameters.isUndefined()))
        return std::nullopt;
    DaemonCommand command;
    command.id = object->value(QLatin1String("id")).toString();
    command.type = type.toString();
    command.timestamp = IsoDate::parse(object->value(QLatin1String("timestamp")).toString()).value_or(QDateTime());
    command.source = object->value(QLatin1String("source")).toString();
    command.parameters = parameters.toObject();
    return command;
}

std::optional<DaemonStatusInfo> DaemonStatusInfo::decode(const QJsonObject& object)
{
    StrictJsonReader r(object);
    DaemonStatusInfo info;
    info.status = r.string("status");
    info.uptimeSeconds = r.number("uptimeSeconds");
    info.pid = static_cast<qint32>(r.integer("pid", StrictJsonReader::int32Min, StrictJsonReader::int32Max));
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
            {"timestamp", IsoDate::format(timestamp)}};
}

std::optional<ClaudeSessionInfo> ClaudeSessionInfo::decode(const QJsonObject& object)
{
    StrictJsonReader r(object);
    ClaudeSessionInfo info;
    info.id = r.string("id");
    info.prompt = r.string("prompt");
    info.repoPath = r.string("repoPath");
    info.source = r.string("source");
    info.status = r.string("status");
    info.startedAt = r.date("startedAt");
    info.completedAt = r.optionalDate("completedAt");
    info.toolUsage = r.integerMap("toolUsage");
    if (const auto pid = r.optionalInteger("pid", StrictJsonReader::int32Min, StrictJsonReader::int32Max))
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
                       {"startedAt", IsoDate::format(startedAt)},
                       {"toolUsage", usage},
                       {"disabledTools", QJsonArray::fromStringList(disabledTools)}};
    if (completedAt)
        object.insert("completedAt", IsoDate::format(*completedAt));
    if (pid)
        object.insert("pid", *pid);
    return object;
}

std::optional<LogEntryInfo> LogEntryInfo::decode(const QJsonObject& object)
{
    StrictJsonReader r(object);
    LogEntryInfo info;
    info.timestamp = r.date("timestamp");
    info.level = r.string("level");
    info.sessionId = r.optionalString("sessionId");
    info.message = r.string("message");
    info.metadata = r.optionalStringMap("metadata");
    if (!r.ok())
        return std::nullopt;
    return info;
}

QJsonObject LogEntryInfo::toJson() const
{
    QJsonObject object{{"timestamp", IsoDate::format(timestamp)}, {"level", level}, {"message", message}};
    if (sessionId)
        object.insert("sessionId", *sessionId);
    if (metadata) {
        QJsonObject values;
        for (auto it = metadata->begin(); it != metadata->end(); ++it)
            values.insert(it.key(), it.value());
        object.insert("metadata", values);
    }
    return object;
}

QString LogEntryInfo::identity() const { return secondsSince1970Text(timestamp) + QLatin1Char('-') + message.left(20); }

std::optional<ToolUseEventInfo> ToolUseEventInfo::decode(const QJsonObject& object)
{
    StrictJsonReader r(object);
    ToolUseEventInfo info;
    info.toolName = r.string("toolName");
    info.input = r.optionalObject("input");
    if (info.input)
        r.stringMap("input");  // the values must be text
    info.timestamp = r.date("timestamp");
    info.outputSummary = r.optionalString("outputSummary");
    info.durationMs = r.optionalInteger("durationMs");
    if (!r.ok())
        return std::nullopt;
    return info;
}

QJsonObject ToolUseEventInfo::toJson() const
{
    QJsonObject object{{"toolName", toolName}, {"timestamp", IsoDate::format(timestamp)}};
    if (input)
        object.insert("input", *input);
    if (outputSummary)
        object.insert("outputSummary", *outputSummary);
    if (durationMs)
        object.insert("durationMs", *durationMs);
    return object;
}

std::optional<ConversationStateInfo> ConversationStateInfo::decode(const QJsonObject& object)
{
    const QJsonValue stateValue = object.value(QLatin1String("state"));
    if (!stateValue.isObject())
        return std::nullopt;
    const QJsonObject state = stateValue.toObject();
    ConversationStateInfo info;
    info.sessionId = textOf(object, "session_id");
    const QString type = textOf(state, "type").value_or(QStringLiteral("idle"));
    if (type == QLatin1String("idle")) {
        info.kind = Kind::idle;
    } else if (type == QLatin1String("processing")) {
        info.kind = Kind::processing;
    } else if (type == QLatin1String("waiting_for_input")) {
        info.kind = Kind::waitingForInput;
        info.question = textOf(state, "question");
        const QJsonValue options = state.value(QLatin1String("options"));
        bool allText = options.isArray();
        QStringList texts;
        for (const QJsonValue& option : options.toArray()) {
            allText = allText && option.isString();
            texts.append(option.toString());
        }
        if (allText)
            info.options = texts;
    } else if (type == QLatin1String("completed")) {
        info.kind = Kind::completed;
        info.summary = textOf(state, "summary");
    } else if (type == QLatin1String("error")) {
        info.kind = Kind::error;
        info.message = textOf(state, "message");
    } else {
        return std::nullopt;
    }
    return info;
}

QJsonObject ConversationStateInfo::toJson() const
{
    QJsonObject state;
    switch (kind) {
    case Kind::waitingForInput:
        state = {{"type", "waiting_for_input"},
                 {"question", question.value_or(QString())},
                 {"options", QJsonArray::fromStringList(options)}};
        break;
    case Kind::completed:
        state = {{"type", "completed"}, {"summary", summary.value_or(QString())}};
        break;
    case Kind::error:
        state = {{"type", "error"}, {"message", message.value_or(QString())}};
        break;
    case Kind::idle:
        state = {{"type", "idle"}};
        break;
    case Kind::processing:
        state = {{"type", "processing"}};
        break;
    }
    return {{"state", state}, {"session_id", sessionId.value_or(QString())}};
}

QString ToolUseEventInfo::identity() const { return secondsSince1970Text(timestamp) + QLatin1Char('-') + toolName; }

std::optional<DaemonErrorInfo> DaemonErrorInfo::decode(const QByteArray& json)
{
    const auto object = parseJsonObject(json);
    if (!object || !object->contains(QLatin1String("error")))
        return std::nullopt;
    for (const QJsonValue& value : *object) {
        if (!value.isString())
            return std::nullopt;
    }
    return DaemonErrorInfo{object->value(QLatin1String("error")).toString()};
}

QJsonObject DaemonErrorInfo::toJson() const { return {{"error", error}}; }

SpeechStateInfo SpeechStateInfo::decode(const QJsonObject& object)
{
    SpeechStateInfo info;
    const QJsonValue devices = object.value(QLatin1String("devices"));
    if (devices.isArray()) {
        QStringList names;
        bool allText = true;
        for (const QJsonValue& device : devices.toArray()) {
            allText = allText && device.isString();
            names.append(device.toString());
        }
        if (allText)
            info.devices = names;
    }
    const QJsonValue enabled = object.value(QLatin1String("tts_enabled"));
    if (enabled.isString())
        info.ttsEnabled = enabled.toString() == QLatin1String("true");
    const QJsonValue device = object.value(QLatin1String("tts_device"));
    if (device.isString())
        info.ttsDevice = device.toString();
    return info;
}

QJsonObject SpeechStateInfo::toJson() const
{
    QJsonObject object;
    if (devices)
        object.insert("devices", QJsonArray::fromStringList(*devices));
    if (ttsEnabled)
        object.insert("tts_enabled", *ttsEnabled ? QStringLiteral("true") : QStringLiteral("false"));
    if (ttsDevice)
        object.insert("tts_device", *ttsDevice);
    return object;
}

std::optional<CommandResultInfo> CommandResultInfo::decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isArray()) {
        QList<ClaudeSessionInfo> list;
        bool complete = true;
        for (const QJsonValue& element : document.array()) {
            const auto session = element.isObject() ? ClaudeSessionInfo::decode(element.toObject()) : std::nullopt;
            if (!session) {
                complete = false;
                break;
            }
            list.append(*session);
        }
        if (complete)
            return CommandResultInfo{list, std::nullopt, std::nullopt};
    }
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (auto session = ClaudeSessionInfo::decode(object))
        return CommandResultInfo{std::nullopt, std::move(session), std::nullopt};
    return CommandResultInfo{std::nullopt, std::nullopt, SpeechStateInfo::decode(object)};
}

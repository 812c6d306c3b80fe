#include "daemon/StreamJsonParser.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A tool_result's content is either text or a list of content blocks.
QString contentText(const QJsonValue& content)
{
    if (content.isString())
        return content.toString();
    QStringList parts;
    for (const QJsonValue& block : content.toArray()) {
        const QJsonObject object = block.toObject();
        if (object.value(QLatin1String("type")).toString() == QLatin1String("text"))
            parts.append(object.value(QLatin1String("text")).toString());
    }
    return parts.join(QLatin1Char('\n'));
}

QJsonArray contentBlocks(const QJsonObject& line)
{
    return line.value(QLatin1String("message")).toObject().value(QLatin1String("content")).toArray();
}

} // namespace

QList<StreamJsonEvent> StreamJsonParser::parse(const QByteArray& line, bool* ok)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (ok)
        *ok = error.error == QJsonParseError::NoError && document.isObject();
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    const QString type = object.value(QLatin1String("type")).toString();
    QList<StreamJsonEvent> events;

    if (type == QLatin1String("system")) {
        if (object.value(QLatin1String("subtype")).toString() == QLatin1String("init")) {
            StreamJsonEvent init;
            init.kind = StreamJsonEvent::Kind::init;
            init.sessionId = object.value(QLatin1String("session_id")).toString();
            events.append(init);
        }
    } else if (type == QLatin1String("assistant")) {
        for (const QJsonValue& value : contentBlocks(object)) {
            const QJsonObject block = value.toObject();
            const QString kind = block.value(QLatin1String("type")).toString();
            if (kind == QLatin1String("text")) {
                StreamJsonEvent text;
                text.kind = StreamJsonEvent::Kind::text;
                text.text = block.value(QLatin1String("text")).toString();
                if (!text.text.trimmed().isEmpty())
                    events.append(text);
            } else if (kind == QLatin1String("tool_use")) {
                StreamJsonEvent tool;
                tool.kind = StreamJsonEvent::Kind::toolUse;
                tool.toolName = block.value(QLatin1String("name")).toString();
                tool.input = block.value(QLatin1String("input")).toObject();
                events.append(tool);
            }
        }
    } else if (type == QLatin1String("user")) {
        for (const QJsonValue& value : contentBlocks(object)) {
            const QJsonObject block = value.toObject();
            if (block.value(QLatin1String("type")).toString() != QLatin1String("tool_result")
                || !block.value(QLatin1String("is_error")).toBool())
                continue;
            StreamJsonEvent failed;
            failed.kind = StreamJsonEvent::Kind::toolError;
            failed.isError = true;
            failed.text = contentText(block.value(QLatin1String("content")));
            events.append(failed);
        }
    } else if (type == QLatin1String("result")) {
        StreamJsonEvent result;
        result.kind = StreamJsonEvent::Kind::result;
        const QString subtype = object.value(QLatin1String("subtype")).toString();
        result.isError = object.value(QLatin1String("is_error")).toBool() || subtype != QLatin1String("success");
        const QJsonValue text = object.value(QLatin1String("result"));
        result.text = text.isString() ? text.toString() : subtype;
        result.sessionId = object.value(QLatin1String("session_id")).toString();
        events.append(result);
    }
    return events;
}

QJsonObject StreamJsonParser::inputAsText(const QJsonObject& input)
{
    QJsonObject text;
    for (auto it = input.begin(); it != input.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isString())
            text.insert(it.key(), value.toString());
        else if (value.isObject())
            text.insert(it.key(), QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)));
        else if (value.isArray())
            text.insert(it.key(), QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)));
        else if (value.isBool())
            text.insert(it.key(), value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else if (value.isDouble())
            text.insert(it.key(), QString::number(value.toDouble(), 'g', 17));
        else
            text.insert(it.key(), QStringLiteral("null"));
    }
    return text;
}

#include "daemon/CommandProcessor.h"

#include "daemon/SessionTable.h"
#include "daemon/SpeechOutput.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QString excerpt(const QByteArray& line) { return QString::fromUtf8(line.left(200)); }

QByteArray error(const QString& text) { return compact({{"error", text}}); }

} // namespace

CommandProcessor::CommandProcessor(Services services)
    : services_(std::move(services))
{
}

QJsonObject CommandProcessor::status() const
{
    return {{"status", "running"},
            {"uptimeSeconds", services_.uptimeSeconds ? services_.uptimeSeconds() : 0.0},
            {"pid", services_.pid},
            {"activeSessions", services_.sessions->activeCount()},
            {"maxSessions", SessionTable::maxSessions},
            {"version", version},
            {"timestamp", QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + 'Z'}};
}

void CommandProcessor::handleLine(const QByteArray& line, const Reply& reply)
{
    QJsonParseError parseError;
    const QJsonObject envelope = QJsonDocument::fromJson(line, &parseError).object();
    const QJsonValue type = envelope.value(QLatin1String("type"));
    const QJsonValue payload = envelope.value(QLatin1String("payload"));
    if (parseError.error != QJsonParseError::NoError || !type.isString() || !payload.isString()) {
        Log::line(QStringLiteral("[DAEMON] Skipped a line that is not a message: ") + excerpt(line));
        return;
    }
    if (type.toString() != QLatin1String("command")) {
        Log::line(QStringLiteral("[DAEMON] Skipped a message of type '%1'").arg(type.toString().left(100)));
        return;
    }
    const QJsonObject command = QJsonDocument::fromJson(payload.toString().toUtf8(), &parseError).object();
    const QJsonValue name = command.value(QLatin1String("type"));
    const QJsonValue parameters = command.value(QLatin1String("parameters"));
    if (parseError.error != QJsonParseError::NoError || !name.isString()
        || !(parameters.isObject() || parameters.isUndefined())) {
        Log::line(QStringLiteral("[DAEMON] Skipped a command with a malformed payload: ") + excerpt(line));
        return;
    }
    Log::line(QStringLiteral("[DAEMON] Command: ") + name.toString().left(100));
    dispatch(name.toString(), parameters.toObject(), reply);
}

void CommandProcessor::dispatch(const QString& command, const QJsonObject& parameters, const Reply& reply)
{
    auto text = [&parameters](const char* key) -> std::optional<QString> {
        const QJsonValue v = parameters.value(QLatin1String(key));
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    auto missing = [&command](const char* key) {
        Log::line(QStringLiteral("[DAEMON] Skipped '%1': parameter '%2' missing or not text").arg(command, QLatin1String(key)));
    };

    if (command == QLatin1String("query_status")) {
        reply(QStringLiteral("daemon_status"), compact(status()));
    } else if (command == QLatin1String("list_sessions")) {
        reply(QStringLiteral("command_result"), QJsonDocument(services_.sessions->toJson()).toJson(QJsonDocument::Compact));
    } else if (command == QLatin1String("list_airplay_devices")) {
        const bool enabled = ttsEnabled_;
        services_.devices->list([reply, enabled](const QStringList& devices) {
            reply(QStringLiteral("command_result"),
                  compact({{"devices", QJsonArray::fromStringList(devices)},
                           {"tts_enabled", enabled ? QStringLiteral("true") : QStringLiteral("false")}}));
        });
    } else if (command == QLatin1String("toggle_tts")) {
        const auto enabled = text("enabled");
        if (!enabled || (*enabled != QLatin1String("true") && *enabled != QLatin1String("false")))
            return missing("enabled");
        ttsEnabled_ = *enabled == QLatin1String("true");
        Log::line(QStringLiteral("[DAEMON] Speech output %1").arg(ttsEnabled_ ? "on" : "off"));
        reply(QStringLiteral("command_result"), compact({{"tts_enabled", *enabled}}));
    } else if (command == QLatin1String("set_tts_device")) {
        const auto device = text("deviceName");
        if (!device || device->isEmpty())
            return missing("deviceName");
        ttsDevice_ = *device;
        Log::line(QStringLiteral("[DAEMON] Speech device: ") + ttsDevice_);
        reply(QStringLiteral("command_result"), compact({{"tts_device", ttsDevice_}}));
    } else if (command == QLatin1String("speak")) {
        const auto sentence = text("text");
        if (!sentence)
            return missing("text");
        if (!ttsEnabled_) {
            Log::line(QStringLiteral("[DAEMON] Speech output is off, not speaking"));
            return;
        }
        services_.speech->speak(*sentence, services_.voice ? services_.voice() : QStringLiteral("de"), ttsDevice_);
    } else if (command == QLatin1String("send_input") || command == QLatin1String("stop_session")) {
        const auto id = text("sessionId");
        if (!id)
            return missing("sessionId");
        if (!services_.sessions->find(*id)) {
            reply(QStringLiteral("error"), error(QStringLiteral("Unknown session: ") + *id));
            return;
        }
        // Running sessions headless is not built yet; the table only holds what exists.
        reply(QStringLiteral("error"), error(QStringLiteral("Session control is not available: ") + *id));
    } else {
        Log::line(QStringLiteral("[DAEMON] Skipped unknown command '%1'").arg(command.left(100)));
    }
}

#include "daemon/CommandProcessor.h"

#include "daemon/SessionSupervisor.h"
#include "daemon/SessionTable.h"
#include "platform/SpeechOutput.h"
#include "platform/Log.h"
#include "protocol/MessageNames.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString excerpt(const QByteArray& line) { return QString::fromUtf8(line.left(200)); }

SocketMessage message(QLatin1String type, const QJsonObject& payload)
{
    return {type, QString::fromUtf8(compactJson(payload))};
}

SocketMessage error(const QString& text) { return message(MessageType::error, DaemonErrorInfo{text}.toJson()); }

} // namespace

CommandProcessor::CommandProcessor(Services services)
    : services_(std::move(services))
{
}

DaemonStatusInfo CommandProcessor::status() const
{
    DaemonStatusInfo info;
    info.status = QStringLiteral("running");
    info.uptimeSeconds = services_.uptimeSeconds ? services_.uptimeSeconds() : 0.0;
    info.pid = static_cast<qint32>(services_.pid);
    info.activeSessions = services_.sessions->activeCount();
    info.maxSessions = SessionTable::maxSessions;
    info.version = QString::fromLatin1(version);
    info.timestamp = QDateTime::currentDateTimeUtc();
    return info;
}

void CommandProcessor::handleLine(const QByteArray& line, const Reply& reply)
{
    const auto envelope = SocketMessage::decode(line);
    if (!envelope) {
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Skipped a line that is not a message: ") + excerpt(line);
        return;
    }
    if (envelope->type != MessageType::command) {
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Skipped a message of type '%1'").arg(envelope->type.left(100));
        return;
    }
    const auto command = DaemonCommand::decode(envelope->payload.toUtf8());
    if (!command) {
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Skipped a command with a malformed payload: ") + excerpt(line);
        return;
    }
    qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Command: ") + command->type.left(100);
    dispatch(command->type, command->parameters, reply);
}

void CommandProcessor::dispatch(const QString& command, const QJsonObject& parameters, const Reply& reply)
{
    auto text = [&parameters](const char* key) -> std::optional<QString> {
        const QJsonValue v = parameters.value(QLatin1String(key));
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    auto missing = [&command](const char* key) {
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Skipped '%1': parameter '%2' missing or not text").arg(command, QLatin1String(key));
    };

    if (command == CommandName::queryStatus) {
        reply(message(MessageType::daemonStatus, status().toJson()));
    } else if (command == CommandName::listSessions) {
        reply({MessageType::commandResult,
               QString::fromUtf8(QJsonDocument(services_.sessions->toJson()).toJson(QJsonDocument::Compact))});
    } else if (command == CommandName::listSpeechDevices) {
        // The list can take seconds; report the switch as it is when answering.
        services_.devices->list([reply, state = std::weak_ptr<SpeechState>(speech_)](const QStringList& devices) {
            const auto current = state.lock();
            if (!current)
                return;
            reply(message(MessageType::commandResult, SpeechStateInfo{devices, current->enabled, std::nullopt}.toJson()));
        });
    } else if (command == CommandName::toggleTts) {
        const auto enabled = text("enabled");
        if (!enabled || (*enabled != QLatin1String("true") && *enabled != QLatin1String("false")))
            return missing("enabled");
        speech_->enabled = *enabled == QLatin1String("true");
        qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Speech output %1").arg(speech_->enabled ? "on" : "off");
        reply(message(MessageType::commandResult, SpeechStateInfo{std::nullopt, speech_->enabled, std::nullopt}.toJson()));
    } else if (command == CommandName::setTtsDevice) {
        const auto device = text("deviceName");
        if (!device || device->isEmpty())
            return missing("deviceName");
        speech_->device = *device;
        qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Speech device: ") + speech_->device;
        reply(message(MessageType::commandResult, SpeechStateInfo{std::nullopt, std::nullopt, speech_->device}.toJson()));
    } else if (command == CommandName::speak) {
        const auto sentence = text("text");
        if (!sentence)
            return missing("text");
        if (!speech_->enabled) {
            qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Speech output is off, not speaking");
            return;
        }
        services_.speech->speak(*sentence, services_.voice ? services_.voice() : QStringLiteral("de"), speech_->device);
    } else if (command == CommandName::startSession || command == CommandName::sendInput
               || command == CommandName::stopSession) {
        SessionSupervisor::Outcome outcome;
        if (command == CommandName::startSession) {
            outcome = services_.supervisor->startSession(parameters);
        } else {
            const auto id = text("sessionId");
            if (!id)
                return missing("sessionId");
            if (command == CommandName::stopSession) {
                outcome = services_.supervisor->stopSession(*id);
            } else {
                const auto input = text("text");
                if (!input)
                    return missing("text");
                outcome = services_.supervisor->sendInput(*id, *input);
            }
        }
        if (outcome.session)
            reply(message(MessageType::commandResult, outcome.session->toJson()));
        else
            reply(error(outcome.error));
    } else {
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Skipped unknown command '%1'").arg(command.left(100));
    }
}

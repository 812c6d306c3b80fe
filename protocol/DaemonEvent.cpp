#include "protocol/DaemonEvent.h"

#include "protocol/MessageNames.h"

namespace {

template <typename Record>
std::optional<DaemonEvent> fromObject(const QByteArray& payload)
{
    const auto object = parseJsonObject(payload);
    auto record = object ? Record::decode(*object) : std::nullopt;
    if (!record)
        return std::nullopt;
    return DaemonEvent{std::move(*record)};
}

template <typename Record>
std::optional<DaemonEvent> fromText(const QByteArray& payload)
{
    auto record = Record::decode(payload);
    if (!record)
        return std::nullopt;
    return DaemonEvent{std::move(*record)};
}

} // namespace

std::optional<DaemonEvent> DaemonEvent::decode(const QString& type, const QString& payload)
{
    // A QString always converts to UTF-8, so the payload check of the wire cannot fail here.
    const QByteArray bytes = payload.toUtf8();
    if (type == MessageType::daemonStatus || type == MessageType::heartbeat)
        return fromObject<DaemonStatusInfo>(bytes);
    if (type == MessageType::sessionUpdate)
        return fromObject<ClaudeSessionInfo>(bytes);
    if (type == MessageType::logEntry)
        return fromObject<LogEntryInfo>(bytes);
    if (type == MessageType::toolUse)
        return fromObject<ToolUseEventInfo>(bytes);
    if (type == MessageType::conversationState)
        return fromObject<ConversationStateInfo>(bytes);
    if (type == MessageType::commandResult)
        return fromText<CommandResultInfo>(bytes);
    if (type == MessageType::error)
        return fromText<DaemonErrorInfo>(bytes);
    return std::nullopt;
}

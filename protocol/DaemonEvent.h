#pragma once

#include "protocol/DaemonRecords.h"

#include <QString>

#include <optional>
#include <variant>

// One message from the daemon with its payload decoded by the envelope's type;
// a "heartbeat" carries a status like "daemon_status".
struct DaemonEvent {
    std::variant<DaemonStatusInfo, ClaudeSessionInfo, LogEntryInfo, ToolUseEventInfo, ConversationStateInfo,
                 CommandResultInfo, DaemonErrorInfo>
        record;

    // Unset for a type the application does not read or a payload that is not its record.
    static std::optional<DaemonEvent> decode(const QString& type, const QString& payload);
};

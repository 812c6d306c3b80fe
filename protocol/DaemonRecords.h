#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The records exchanged over the daemon socket. Decoding is strict: every
// required field must be present with its type, dates are in the IsoDate form.

// The line envelope of both directions; "payload" is JSON text carried as a string.
struct SocketMessage {
    QString type;
    QString payload;

    static std::optional<SocketMessage> decode(const QByteArray& line);
    QByteArray encode() const;  // compact JSON, no line feed
    QByteArray line() const { return encode() + '\n'; }
    bool operator==(const SocketMessage&) const = default;
};

// The payload of an outgoing "command" envelope.
struct DaemonCommand {
    QString id;  // upper-case UUID text
    QString type;
    QDateTime timestamp;
    QString source = QStringLiteral("local");
    QJsonObject parameters;  // string to string when the application sends it

    // A fresh id; every parameter value as a JSON string.
    static DaemonCommand make(const QString& type, const QMap<QString, QString>& parameters, const QDateTime& now);
    QByteArray encode() const;
    // Only what acting on a command needs: "type" as text and "parameters" as an
    // object that may be left out. The other keys are not checked.
    static std::optional<DaemonCommand> decode(const QByteArray& json);
};

struct DaemonStatusInfo {
    QString status;
    double uptimeSeconds = 0;
    qint32 pid = 0;
    qint64 activeSessions = 0;
    qint64 maxSessions = 0;
    QString version;
    QDateTime timestamp;

    static std::optional<DaemonStatusInfo> decode(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const DaemonStatusInfo&) const = default;
};

struct ClaudeSessionInfo {
    QString id;
    QString prompt;
    QString repoPath;
    QString source;
    QString status;
    QDateTime startedAt;
    std::optional<QDateTime> completedAt;
    QMap<QString, qint64> toolUsage;
    std::optional<qint32> pid;
    QStringList disabledTools;

    static std::optional<ClaudeSessionInfo> decode(const QJsonObject& object);
    QJsonObject toJson() const;
    bool isRunning() const { return status == QLatin1String("running"); }
    bool operator==(const ClaudeSessionInfo&) const = default;
};

struct LogEntryInfo {
    QDateTime timestamp;
    QString level;
    std::optional<QString> sessionId;
    QString message;
    std::optional<QMap<QString, QString>> metadata;

    static std::optional<LogEntryInfo> decode(const QJsonObject& object);
    QJsonObject toJson() const;
    // Seconds since 1970, "-", and the first 20 characters of the message.
    QString identity() const;
    bool operator==(const LogEntryInfo&) const = default;
};

struct ToolUseEventInfo {
    QString toolName;
    // Kept as JSON so the values keep the order the object iterates in.
    std::optional<QJsonObject> input;
    QDateTime timestamp;
    std::optional<QString> outputSummary;
    std::optional<qint64> durationMs;

    static std::optional<ToolUseEventInfo> decode(const QJsonObject& object);
    QJsonObject toJson() const;
    QString identity() const;
};

// The payload of a "conversation_state" message:
// {"state": {"type": ..., "question"/"options"/"summary"/"message"}, "session_id": ...}.
struct ConversationStateInfo {
    enum class Kind { waitingForInput, completed, error, idle, processing };

    std::optional<QString> sessionId;
    Kind kind = Kind::idle;
    std::optional<QString> question;  // waitingForInput
    QStringList options;              // waitingForInput
    std::optional<QString> summary;   // completed
    std::optional<QString> message;   // error

    // Lenient where the reader has a fallback: "state" must be an object, but a
    // missing "type" is idle, and a text field that is not text stays unset.
    // Options count only when all of them are text. Unset for an unknown type.
    static std::optional<ConversationStateInfo> decode(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const ConversationStateInfo&) const = default;
};

// The payload of an "error" message: an object of text values with "error".
struct DaemonErrorInfo {
    QString error;

    static std::optional<DaemonErrorInfo> decode(const QByteArray& json);
    QJsonObject toJson() const;
};

// The "command_result" about spoken output. Each field is taken only when it
// has its shape; the others stay unset.
struct SpeechStateInfo {
    std::optional<QStringList> devices;  // "devices": array of text
    std::optional<bool> ttsEnabled;      // "tts_enabled": the text "true" or any other text
    std::optional<QString> ttsDevice;    // "tts_device"

    static SpeechStateInfo decode(const QJsonObject& object);
    QJsonObject toJson() const;
};

// The payload of a "command_result": the whole session list, one session, or
// the state of spoken output. Exactly one is set.
struct CommandResultInfo {
    std::optional<QList<ClaudeSessionInfo>> sessions;
    std::optional<ClaudeSessionInfo> session;
    std::optional<SpeechStateInfo> speech;

    // Unset unless the payload is an array of sessions or an object.
    static std::optional<CommandResultInfo> decode(const QByteArray& json);
};

// Compact JSON text of a payload.
QByteArray compactJson(const QJsonObject& object);
// The payload text as a JSON object; unset when it is no object.
std::optional<QJsonObject> parseJsonObject(const QByteArray& json);
// The default decimal rendering of seconds since 1970 as a 64-bit float.
QString secondsSince1970Text(const QDateTime& time);

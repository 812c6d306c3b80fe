#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The records exchanged with the daemon. Decoding is strict: every required
// field must be present with its type, dates are ISO 8601 with whole seconds.

// The line envelope of both directions; "payload" is JSON text carried as a string.
struct SocketMessage {
    QString type;
    QString payload;

    static std::optional<SocketMessage> decode(const QByteArray& line);
    QByteArray encode() const;  // compact JSON, no line feed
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
    bool operator==(const ClaudeSessionInfo&) const = default;
};

struct LogEntryInfo {
    QDateTime timestamp;
    QString level;
    std::optional<QString> sessionId;
    QString message;
    std::optional<QMap<QString, QString>> metadata;

    static std::optional<LogEntryInfo> decode(const QJsonObject& object);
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
    QString identity() const;
};

namespace DaemonDates {
// "2025-01-31T12:34:56Z"; an offset instead of Z is accepted, fractions are not.
std::optional<QDateTime> parse(const QString& text);
QString format(const QDateTime& time);
// The default decimal rendering of seconds since 1970 as a 64-bit float.
QString secondsSince1970(const QDateTime& time);
}

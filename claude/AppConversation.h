#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The conversation phase of the Claude session, as the daemon reports it.
struct AppConversationState {
    enum class Kind { waitingForInput, completed, error, idle, processing };

    Kind kind = Kind::idle;
    QString question;     // waitingForInput
    QStringList options;  // waitingForInput
    QString summary;      // completed
    QString message;      // error

    static AppConversationState waitingForInput(QString question, QStringList options)
    {
        return {Kind::waitingForInput, std::move(question), std::move(options), {}, {}};
    }
    static AppConversationState completed(QString summary) { return {Kind::completed, {}, {}, std::move(summary), {}}; }
    static AppConversationState error(QString message) { return {Kind::error, {}, {}, {}, std::move(message)}; }
    static AppConversationState idle() { return {}; }
    static AppConversationState processing() { return {Kind::processing, {}, {}, {}, {}}; }

    bool operator==(const AppConversationState&) const = default;
};

// One line of the conversation transcript.
struct AppConversationEntry {
    enum class Speaker { claude, user, system, tool };

    QUuid id = QUuid::createUuid();
    Speaker speaker = Speaker::system;
    QString text;
    QDateTime timestamp;
    std::optional<QString> toolName;

    static QString rawValue(Speaker speaker)
    {
        switch (speaker) {
        case Speaker::claude: return QStringLiteral("claude");
        case Speaker::user: return QStringLiteral("user");
        case Speaker::system: return QStringLiteral("system");
        case Speaker::tool: return QStringLiteral("tool");
        }
        return {};
    }
};

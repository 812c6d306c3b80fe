#pragma once

#include "claude/TerminalSessionHost.h"

#include <QList>
#include <QPair>

// Records what a terminal session controller reports to its host.
class RecordingTerminalSessionHost final : public TerminalSessionHost {
public:
    struct Command {
        QString type;
        QMap<QString, QString> parameters;
    };
    QList<Command> commands;
    QList<AppConversationEntry> entries;
    QList<AppConversationState> states;
    QStringList questions;
    std::optional<QString> activeSessionId;

    void sendCommand(const QString& type, const QMap<QString, QString>& parameters) override
    {
        commands.append({type, parameters});
    }
    void appendConversationEntry(const AppConversationEntry& entry) override { entries.append(entry); }
    void setConversationState(const AppConversationState& state) override { states.append(state); }
    void setLastQuestion(const QString& question) override { questions.append(question); }
    std::optional<QString> firstActiveSessionId() const override { return activeSessionId; }

    // The "text" of every "speak" command, in order.
    QStringList spoken() const
    {
        QStringList texts;
        for (const Command& command : commands) {
            if (command.type == QLatin1String("speak"))
                texts << command.parameters.value(QStringLiteral("text"));
        }
        return texts;
    }
    QList<Command> commandsOfType(const QString& type) const
    {
        QList<Command> found;
        for (const Command& command : commands) {
            if (command.type == type)
                found << command;
        }
        return found;
    }
};

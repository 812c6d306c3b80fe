#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the terminal output monitor saw Claude do.
struct TerminalOutputEvent {
    enum class Kind { processing, question, error, completed };

    Kind kind = Kind::completed;
    std::optional<QString> toolName;  // processing
    QString text;                     // question
    QStringList options;              // question
    QString message;                  // error

    static TerminalOutputEvent processing(std::optional<QString> toolName = std::nullopt)
    {
        TerminalOutputEvent event;
        event.kind = Kind::processing;
        event.toolName = std::move(toolName);
        return event;
    }
    static TerminalOutputEvent question(QString text, QStringList options)
    {
        TerminalOutputEvent event;
        event.kind = Kind::question;
        event.text = std::move(text);
        event.options = std::move(options);
        return event;
    }
    static TerminalOutputEvent error(QString message)
    {
        TerminalOutputEvent event;
        event.kind = Kind::error;
        event.message = std::move(message);
        return event;
    }
    static TerminalOutputEvent completed() { return {}; }

    bool operator==(const TerminalOutputEvent&) const = default;

    // Case name and values, for the log: processing(toolName: "Bash"), completed, ...
    QString rendered() const
    {
        auto quoted = [](const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); };
        switch (kind) {
        case Kind::processing:
            return QStringLiteral("processing(toolName: %1)").arg(toolName ? quoted(*toolName) : QStringLiteral("nil"));
        case Kind::question: {
            QStringList items;
            for (const QString& option : options)
                items << quoted(option);
            return QStringLiteral("question(text: %1, options: [%2])").arg(quoted(text), items.join(QStringLiteral(", ")));
        }
        case Kind::error:
            return QStringLiteral("error(message: %1)").arg(quoted(message));
        case Kind::completed:
            return QStringLiteral("completed");
        }
        return {};
    }
};

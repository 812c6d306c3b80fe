#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// What one output line of `claude -p --output-format stream-json` says, in
// the terms the daemon acts on. Lines of other types ("stream_event",
// "system" other than init, ...) yield nothing.
struct StreamJsonEvent {
    enum class Kind {
        init,        // sessionId
        text,        // text of an assistant text block
        toolUse,     // toolName, input
        toolError,   // text of a tool_result with is_error
        result,      // the turn ended: isError, text (the result or the subtype)
    };
    Kind kind = Kind::text;
    QString sessionId;
    QString text;
    QString toolName;
    QJsonObject input;
    bool isError = false;

    bool operator==(const StreamJsonEvent&) const = default;
};

class StreamJsonParser {
public:
    // Empty for a line that is not a JSON object; `ok` tells the two apart.
    static QList<StreamJsonEvent> parse(const QByteArray& line, bool* ok = nullptr);
    // A tool input as text values: text stays as it is, anything else is compact JSON.
    static QJsonObject inputAsText(const QJsonObject& input);
};

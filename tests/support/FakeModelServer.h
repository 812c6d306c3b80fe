#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A stand-in for the Anthropic Messages API on 127.0.0.1 (port chosen by the
// system), as the Claude Code command line uses it: POST /v1/messages with
// "stream": true is answered with server-sent events (message_start, one text
// block, message_delta, message_stop); /v1/messages/count_tokens with a count.
// The text of each answer comes from a function of the request.
class FakeModelServer : public QObject {
    Q_OBJECT

public:
    explicit FakeModelServer(QObject* parent = nullptr);

    QString baseUrl() const;  // "http://127.0.0.1:<port>"

    // The text to answer a /v1/messages request with.
    std::function<QString(const QJsonObject& request)> answer = [](const QJsonObject&) { return QStringLiteral("ok"); };

    // One scripted answer: a text block (left out when empty), then, when
    // toolName is set, a tool_use block; such a turn stops with "tool_use", the
    // command line runs the tool and sends its result in the next request.
    struct Turn {
        QString text;
        QString toolName;
        QJsonObject toolInput;
    };
    // When set, used instead of `answer`.
    std::function<Turn(const QJsonObject& request)> turn;

    // Every /v1/messages request body, in order.
    const QList<QJsonObject>& messageRequests() const { return messageRequests_; }
    // The text of the last user message of a request (string or text blocks).
    static QString lastUserText(const QJsonObject& request);
    // The tool_result blocks of the last user message; empty when it has none.
    static QList<QJsonObject> lastToolResults(const QJsonObject& request);
    // The text a tool_result block carries (a string or text blocks).
    static QString toolResultText(const QJsonObject& block);

private:
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QByteArray& method, const QByteArray& path, const QByteArray& body);

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QList<QJsonObject> messageRequests_;
    int toolUses_ = 0;  // for unique tool_use ids
};
